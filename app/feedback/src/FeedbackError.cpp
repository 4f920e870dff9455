/*
 * Builds FeedbackError values and the sentence the form shows for each, and turns an HTTP answer
 * into an error. Any status but 200 becomes a server error that carries the answer's "message"
 * text. serverMessage parses the body without exceptions and hands that text to shortened, which
 * collapses white space and counts UTF-8 characters, not bytes, so the form always gets one line
 * of bounded length.
 */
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
            // Any other status shows the server's message when there is one; a 500 with no message
            // gives "The server didn't accept it (500).".
            if (!text.empty()) {
                return text;
            }
            return "The server didn't accept it (" + std::to_string(status) + ").";
        case Kind::network:
            return "Couldn't reach " + host + ": " + text;
        case Kind::notConfigured:
            return "Feedback isn't available in this build.";
    }
    // Reached only for a kind value outside the enumeration, which then yields an empty sentence.
    return {};
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// One line of at most maxServerMessageChars characters: runs of white space
// and control characters become one space, and a longer text ends in "…".
std::string shortened(const std::string& text) {
    std::string line;
    std::size_t characters = 0;
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A space or control byte only marks a space as pending, and only once text has been
        // written, so leading and trailing white space vanish and any inner run becomes one space.
        if (isSpace(char(c)) || c < 0x20 || c == 0x7f) {
            pendingSpace = !line.empty();
            continue;
        }
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence; only lead bytes count, so a
        // multibyte character counts once and the cut never falls inside one.
        const bool startsCharacter = (c & 0xC0) != 0x80;
        if (startsCharacter) {
            // A pending space counts toward the limit: with 299 characters written and a space
            // pending, the next character would be the 301st, so the line ends after 299 with "…".
            if (characters + (pendingSpace ? 1 : 0) >= maxServerMessageChars) {
                return line + "…";
            }
            if (pendingSpace) {
                line += ' ';
                ++characters;
                pendingSpace = false;
            }
            ++characters;
        }
        line += char(c);
    }
    return line;
}

}  // namespace

std::string serverMessage(std::string_view answerBody) {
    // The false argument turns off exceptions, so malformed JSON becomes a discarded value and
    // fails the object test below.
    auto answer = nlohmann::json::parse(answerBody, nullptr, false);
    if (!answer.is_object()) {
        return {};
    }
    auto found = answer.find("message");
    // A missing or non-string "message" gives empty text, and description then falls back to the
    // status sentence.
    if (found == answer.end() || !found->is_string()) {
        return {};
    }
    return shortened(found->get<std::string>());
}

std::optional<FeedbackError> errorForAnswer(int status, std::string_view answerBody) {
    if (status == 200) {
        return std::nullopt;
    }
    return FeedbackError::server(status, serverMessage(answerBody));
}

}  // namespace lumelo::feedback
