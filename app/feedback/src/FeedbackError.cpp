#include "lumelo/feedback/FeedbackError.h"

#include <nlohmann/json.hpp>

namespace lumelo::feedback {

FeedbackError FeedbackError::server(int status, std::string message) {
    return {Kind::server, status, std::move(message), {}};
}

FeedbackError FeedbackError::network(std::string host, std::string detail) {
    return {Kind::network, 0, std::move(detail), std::move(host)};
}

FeedbackError FeedbackError::notConfigured() {
    return {Kind::notConfigured, 0, {}, {}};
}

std::string FeedbackError::description() const {
    switch (kind) {
        case Kind::server:
            // The server's own words are never shown for these two.
            if (status == 401) {
                return "This build can't send feedback — please use the website.";
            }
            if (status == 429) {
                return "Too many messages in a row — try again in a few minutes.";
            }
            if (!text.empty()) {
                return text;
            }
            return "The server didn't accept it (" + std::to_string(status) + ").";
        case Kind::network:
            return "Couldn't reach " + host + ": " + text;
        case Kind::notConfigured:
            return "Feedback isn't available in this build.";
    }
    return {};
}

std::string serverMessage(std::string_view answerBody) {
    auto answer = nlohmann::json::parse(answerBody, nullptr, false);
    if (!answer.is_object()) {
        return {};
    }
    auto found = answer.find("message");
    if (found == answer.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

std::optional<FeedbackError> errorForAnswer(int status, std::string_view answerBody) {
    if (status == 200) {
        return std::nullopt;
    }
    return FeedbackError::server(status, serverMessage(answerBody));
}

}  // namespace lumelo::feedback
