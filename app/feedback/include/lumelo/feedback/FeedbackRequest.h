#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The wire format of one feedback message: its JSON body, its signature and
// the values it describes the sender by. Plain functions over text; the bytes
// they produce are the bytes the server verifies.
namespace lumelo::feedback {

// What kind of message this is, in the order the form offers them.
enum class Category { feedback, bug, feature };
inline constexpr std::array<Category, 3> allCategories = {Category::feedback, Category::bug,
                                                          Category::feature};

// "feedback", "bug", "feature": the value sent as "category".
std::string_view toString(Category category);
// "Feedback", "Bug", "Idea": the form's segment titles.
std::string_view title(Category category);
std::optional<Category> categoryFromString(std::string_view text);

// The sender as the request describes it.
struct AppIdentity {
    std::string name;       // display name, "Lumelo"
    std::string version;    // "1.2 (7)"
    std::string osVersion;  // three numbers, "6.1.0"
};

inline constexpr std::string_view platformName = "Linux";

// The device key and its attestation, as the attestation client returns them.
struct KeyAndAttestation {
    std::string keyId;
    std::string attestationBase64;
};

// Entries of the body; a std::map keeps them in the sorted order they are written in.
using Body = std::map<std::string, std::string>;

// The body's entries: app, category, message (as given), version, platform,
// os; "email" only when the address trimmed of spaces and tabs is not empty;
// the two attestation entries only with an attestation.
Body makeBody(const AppIdentity& identity, Category category, const std::string& message,
              const std::string& email, const std::optional<KeyAndAttestation>& attestation);

// One JSON object without white space between tokens, keys in sorted order,
// every value a string; "/" is written as "\/", quotes, backslashes and
// control characters escaped, everything else (UTF-8 included) as it is.
std::string serializeBody(const Body& body);

// The bytes that are signed and attested: the timestamp text, one line feed,
// the body bytes.
std::string signedMessage(std::string_view timestamp, std::string_view body);

// HMAC-SHA256 over signedMessage(timestamp, body) keyed with the secret's
// bytes, as 64 lower-case hexadecimal digits.
std::string signature(std::string_view secret, std::string_view timestamp, std::string_view body);

// Whole seconds since 1970 as decimal text.
std::string timestampText(std::int64_t secondsSince1970);

// The name without spaces, "/", the version, " (Linux ", the system version, ")".
std::string userAgent(const AppIdentity& identity);

// The first three numbers of a release text such as a kernel release
// ("6.1.0-18-amd64" gives "6.1.0", "5.15" gives "5.15.0"); missing numbers are 0.
std::string osVersionFromRelease(std::string_view release);

// `text` without spaces and tabs at either end (line breaks stay).
std::string trimSpacesAndTabs(std::string_view text);

// The secret when it can sign: not empty and not an unexpanded "$(...)"
// placeholder.
std::optional<std::string> usableSecret(std::string secret);

}  // namespace lumelo::feedback
