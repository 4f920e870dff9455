#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace lumelo {

// The maker's list of releases, fetched over the network. Main thread.
class ReleaseFeed {
  public:
    struct Failure {
        std::string message;  // for a person: what went wrong, in plain words
    };
    // The feed's bytes, or why there are none.
    using Result = std::variant<std::string, Failure>;

    // The largest feed read, in bytes: a longer one is a failure, not read.
    static constexpr std::size_t maxBytes = 64 * 1024;

    virtual ~ReleaseFeed() = default;

    // False when this build has no feed address.
    virtual bool isConfigured() const = 0;
    // Fetches the feed once; `done` runs later on the main thread, exactly
    // once, unless this object is destroyed first. One fetch at a time.
    virtual void fetch(std::function<void(Result)> done) = 0;
};

}  // namespace lumelo
