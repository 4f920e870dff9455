#pragma once

#include <functional>
#include <string>

#include "lumelo/light/GlowCommand.h"
#include "lumelo/ports/NotificationCenter.h"

namespace lumelo {

// Sends a GlowCommand to the application by the cheapest way that reaches it:
// in-process when a handler is installed (inside the application), by URL for
// `open`, by notification while the application runs and observes that
// command, otherwise by URL without bringing the application forward.
// Main thread only.
class CommandSender {
  public:
    struct Transport {
        NotificationCenter* notifications = nullptr;
        // Whether the application currently runs (owns its bus name).
        std::function<bool()> isAppRunning;
        // Opens a command URL; `activate` is false when the application must
        // perform it without coming to the front.
        std::function<void(const std::string& url, bool activate)> openUrl;
    };

    explicit CommandSender(Transport transport) : transport_(std::move(transport)) {}

    // Set only by the application itself: commands then run synchronously.
    void setHandler(std::function<void(const GlowCommand&)> handler) {
        handler_ = std::move(handler);
    }
    bool hasHandler() const { return bool(handler_); }

    void send(const GlowCommand& command);

  private:
    Transport transport_;
    std::function<void(const GlowCommand&)> handler_;
};

}  // namespace lumelo
