/*
 * Produces the exact bytes of a feedback request. makeBody collects the entries in a sorted map,
 * serializeBody writes them as compact JSON with its own escaping, and signedMessage joins a
 * timestamp and that body with a line feed. The same joined bytes are signed here with HMAC-SHA256
 * and hashed by the attestation client for its assertion. Because the server checks these bytes,
 * any change to key order, escaping or separators changes every signature. The remaining functions
 * derive the user agent, the system version and the signing secret from plain text.
 */
#include "lumelo/feedback/FeedbackRequest.h"

#include <charconv>
#include <cstdio>

#include "lumelo/feedback/Digest.h"
#include "lumelo/storage/StoredText.h"

namespace lumelo::feedback {

std::string_view toString(Category category) {
    switch (category) {
        case Category::feedback:
            return "feedback";
        case Category::bug:
            return "bug";
        case Category::feature:
            return "feature";
    }
    // Only a value outside the enumeration reaches this fallback; title falls back the same way.
    return "feedback";
}

std::string_view title(Category category) {
    switch (category) {
        case Category::feedback:
            return "Feedback";
        case Category::bug:
            return "Bug";
        case Category::feature:
            return "Idea";
    }
    return "Feedback";
}

std::optional<Category> categoryFromString(std::string_view text) {
    return caseFromString(allCategories, text);
}

Body makeBody(const AppIdentity& identity, Category category, const std::string& message,
              const std::string& email, const std::optional<KeyAndAttestation>& attestation) {
    // The map sorts its keys, so with every optional entry present the JSON order is app,
    // attest_attestation, attest_key_id, category, email, message, os, platform, version.
    Body body{
        {"app", identity.name},
        {"category", std::string(toString(category))},
        {"message", message},
        {"version", identity.version},
        {"platform", std::string(platformName)},
        {"os", identity.osVersion},
    };
    // Only spaces and tabs are trimmed; an address made of nothing but blanks is left out, and the
    // trimmed form is what gets sent.
    if (auto trimmed = trimSpacesAndTabs(email); !trimmed.empty()) {
        body["email"] = trimmed;
    }
    if (attestation) {
        body["attest_key_id"] = attestation->keyId;
        body["attest_attestation"] = attestation->attestationBase64;
    }
    return body;
}

namespace {

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            // The slash is escaped too; the text "a/b" is written as "a\/b".
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace

std::string serializeBody(const Body& body) {
    std::string out = "{";
    for (const auto& [key, value] : body) {
        // Holding more than the opening brace means an entry was already written, so the comma
        // goes between entries only; an empty body gives "{}".
        if (out.size() > 1) {
            out += ',';
        }
        appendQuoted(out, key);
        out += ':';
        appendQuoted(out, value);
    }
    out += '}';
    return out;
}

std::string signedMessage(std::string_view timestamp, std::string_view body) {
    // A timestamp "12" and body "{}" give the three bytes "12", a line feed and "{}" with nothing
    // after them.
    std::string message(timestamp);
    message += '\n';
    message += body;
    return message;
}

std::string signature(std::string_view secret, std::string_view timestamp, std::string_view body) {
    // The HMAC is 32 raw bytes; lowerHex turns them into 64 characters.
    return digest::lowerHex(digest::hmacSha256(secret, signedMessage(timestamp, body)));
}

std::string timestampText(std::int64_t secondsSince1970) {
    return std::to_string(secondsSince1970);
}

std::string userAgent(const AppIdentity& identity) {
    std::string name;
    // Only spaces are removed from the name: name "Lumelo", version "1.2 (7)" and system "6.1.0"
    // give "Lumelo/1.2 (7) (Linux 6.1.0)".
    for (char c : identity.name) {
        if (c != ' ') {
            name += c;
        }
    }
    return name + "/" + identity.version + " (" + std::string(platformName) + " " +
           identity.osVersion + ")";
}

std::string osVersionFromRelease(std::string_view release) {
    unsigned long numbers[3] = {0, 0, 0};
    const char* at = release.data();
    const char* const end = release.data() + release.size();
    for (auto& number : numbers) {
        // A field that does not start with a digit sets that number to 0 and ends the parse, so
        // "6.x" gives "6.0.0".
        auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc()) {
            number = 0;
            break;
        }
        // The parse stops at the first character after a number that is not a dot:
        // "6.1.0-18-amd64" stops at "-", and "5.15" runs out, leaving the third number 0.
        if (next == end || *next != '.') {
            break;
        }
        at = next + 1;
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]);
}

std::string trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Empty text, or text of only spaces and tabs, gives an empty string.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    // Whenever a first non-blank exists, a last one does too, so the substring spans both,
    // inclusive.
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> usableSecret(std::string secret) {
    // Text starting with "$(" is treated as a build placeholder that was never filled in, the same
    // as no secret.
    if (secret.empty() || secret.starts_with("$(")) {
        return std::nullopt;
    }
    return secret;
}

}  // namespace lumelo::feedback
