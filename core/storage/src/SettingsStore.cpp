/*
 * Gives every settings store typed reads built on its generic `value` lookup, and a keyed set of
 * observers told whenever the save-problem message changes. `MemorySettingsStore` keeps values in
 * a map and never reports a save problem of its own. Observers are registered under increasing ids
 * and removed by id.
 */
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

namespace {

// Returns the stored value only when its alternative is exactly `T`: a double asked for as bool
// gives nothing rather than a conversion.
template <class T>
std::optional<T> typed(const SettingsStore& store, std::string_view key) {
    auto stored = store.value(key);
    if (!stored) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&*stored)) {
        return *value;
    }
    return std::nullopt;
}

}  // namespace

int SettingsStore::observeSaveProblem(std::function<void()> observer) {
    // Each id is one more than the last one handed out, so ids do not repeat while the counter
    // grows.
    saveProblemObservers_.emplace(++lastObserverId_, std::move(observer));
    return lastObserverId_;
}

void SettingsStore::unobserveSaveProblem(int id) {
    saveProblemObservers_.erase(id);
}

void SettingsStore::setSaveProblem(std::string problem) {
    // An equal message returns early, so observers hear only changes: two saves failing for the
    // same reason notify once.
    if (problem == saveProblem_) {
        return;
    }
    saveProblem_ = std::move(problem);
    // Observers are called on a copy, so one that unobserves itself or another during the call
    // does not invalidate the loop.
    auto observers = saveProblemObservers_;
    for (auto& [id, observer] : observers) {
        observer();
    }
}

std::optional<bool> SettingsStore::boolValue(std::string_view key) const {
    return typed<bool>(*this, key);
}

std::optional<double> SettingsStore::doubleValue(std::string_view key) const {
    return typed<double>(*this, key);
}

std::optional<std::string> SettingsStore::stringValue(std::string_view key) const {
    return typed<std::string>(*this, key);
}

std::optional<SettingValue> MemorySettingsStore::value(std::string_view key) const {
    auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MemorySettingsStore::setValue(std::string_view key, SettingValue value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

void MemorySettingsStore::remove(std::string_view key) {
    // Removing an absent key does nothing.
    auto found = values_.find(key);
    if (found != values_.end()) {
        values_.erase(found);
    }
}

}  // namespace lumelo
