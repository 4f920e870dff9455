#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumelo {

// One value of a notification's user info. Values of any other type arrive as
// `std::monostate`, so a receiver can tell "present but not text" from "absent".
using NotificationValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
using NotificationInfo = std::map<std::string, NotificationValue, std::less<>>;

// The text under `key`, or nullptr when the key is absent or holds no text.
inline const std::string* notificationText(const NotificationInfo& info, std::string_view key) {
    auto found = info.find(key);
    return found == info.end() ? nullptr : std::get_if<std::string>(&found->second);
}

// A broadcast channel of named notifications shared by every process of the
// user's session. Observers match names exactly and are called on the main
// thread. Nothing is reported back to a poster.
class NotificationCenter {
  public:
    using ObserverId = int;
    using Observer = std::function<void(const NotificationInfo&)>;

    virtual ~NotificationCenter() = default;

    virtual void post(std::string_view name, const NotificationInfo& info = {}) = 0;
    virtual ObserverId addObserver(std::string name, Observer observer) = 0;
    virtual void removeObserver(ObserverId id) = 0;
};

// Delivers posts synchronously to observers in this process (tests, and a
// process that has no session bus).
class LocalNotificationCenter final : public NotificationCenter {
  public:
    void post(std::string_view name, const NotificationInfo& info = {}) override;
    ObserverId addObserver(std::string name, Observer observer) override;
    void removeObserver(ObserverId id) override;

    // Every post so far, in order (tests read it).
    struct Post {
        std::string name;
        NotificationInfo info;
    };
    const std::vector<Post>& posts() const { return posts_; }
    void clearPosts() { posts_.clear(); }

  private:
    struct Entry {
        ObserverId id;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> observers_;
    std::vector<Post> posts_;
    ObserverId lastId_ = 0;
};

}  // namespace lumelo
