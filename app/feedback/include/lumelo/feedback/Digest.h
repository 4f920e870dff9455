#pragma once

#include <optional>
#include <string>
#include <string_view>

// Hashing and encodings over byte strings (std::string holds the bytes).
namespace lumelo::feedback::digest {

std::string sha256(std::string_view bytes);
std::string hmacSha256(std::string_view key, std::string_view message);
std::string lowerHex(std::string_view bytes);
// Standard Base64 with padding and without line breaks.
std::string base64(std::string_view bytes);
// Empty when `text` is not valid standard Base64.
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace lumelo::feedback::digest
