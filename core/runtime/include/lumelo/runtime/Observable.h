#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace lumelo {

// A value whose observers hear about every change of value, and only about
// changes: assigning the value it already holds notifies nobody.
// Main thread only. An observer may add or remove observers while notified.
// Observing does not change the value, so it works through a const reference
// (owners hand out `const Observable&` and keep `set` to themselves).
template <class T>
class Observable {
  public:
    using Observer = std::function<void(const T&)>;
    using ObserverId = int;

    explicit Observable(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    // Stores `value`; returns true (after notifying) when it differed.
    bool set(T value) {
        if (value_ == value) {
            return false;
        }
        value_ = std::move(value);
        auto observers = observers_;
        for (auto& [id, observer] : observers) {
            observer(value_);
        }
        return true;
    }

    ObserverId observe(Observer observer) const {
        observers_.emplace_back(++lastId_, std::move(observer));
        return lastId_;
    }

    void unobserve(ObserverId id) const {
        std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
    }

  private:
    T value_;
    mutable std::vector<std::pair<ObserverId, Observer>> observers_;
    mutable ObserverId lastId_ = 0;
};

}  // namespace lumelo
