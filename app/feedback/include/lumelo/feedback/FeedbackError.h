#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumelo::feedback {

// Why a message was not delivered, with the sentence the form shows for it.
struct FeedbackError {
    enum class Kind {
        server,         // answered with a status other than 200
        network,        // the request did not complete
        notConfigured,  // this build has no signing secret
    };

    Kind kind = Kind::notConfigured;
    int status = 0;    // server: the HTTP status
    std::string text;  // server: the server's message (may be empty); network: the detail
    std::string host;  // network: the host that was not reached

    static FeedbackError server(int status, std::string message);
    static FeedbackError network(std::string host, std::string detail);
    static FeedbackError notConfigured();

    // The user-facing sentence, word for word.
    std::string description() const;

    bool operator==(const FeedbackError&) const = default;
};

// The longest server message shown, in characters.
inline constexpr std::size_t maxServerMessageChars = 300;

// The "message" text of a JSON object answer, as one line of at most
// maxServerMessageChars characters (a longer one is cut and ends in "…");
// empty for anything else.
std::string serverMessage(std::string_view answerBody);

// What an HTTP answer means: nothing for 200, otherwise the server error.
std::optional<FeedbackError> errorForAnswer(int status, std::string_view answerBody);

}  // namespace lumelo::feedback
