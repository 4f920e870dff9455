#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lumelo/feedback/FeedbackError.h"
#include "lumelo/feedback/FeedbackRequest.h"

namespace lumelo::feedback {

// What the feedback form sends through: FeedbackService in the application,
// a stand-in in tests.
class FeedbackSender {
  public:
    // Called once on the main thread: nothing on success, otherwise the error.
    using Done = std::function<void(std::optional<FeedbackError>)>;

    virtual ~FeedbackSender() = default;

    // Whether this build can sign a message at all.
    virtual bool isConfigured() const = 0;
    // Sends one message without blocking. `message` comes trimmed, `email`
    // exactly as typed.
    virtual void send(Category category, const std::string& message, const std::string& email,
                      Done done) = 0;
};

}  // namespace lumelo::feedback
