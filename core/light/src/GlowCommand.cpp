/*
 * Converts commands to and from their names and URLs. fromName parses on, off, toggle, open,
 * brightness.N and effect.NAME. fromUrl checks the scheme, then takes the host as the name,
 * dropping any userinfo and port. name, url and notificationName build the text forms, so url()
 * parses back through fromUrl. all lists the commands offered.
 */
#include "lumelo/light/GlowCommand.h"

#include <algorithm>

#include "lumelo/contract/BusNames.h"

namespace lumelo {

namespace {

// URL schemes are case-insensitive (RFC 3986, 3.1); the host stays exact.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Only A to Z are folded; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

constexpr std::string_view effectPrefix = "effect.";
constexpr std::string_view brightnessPrefix = "brightness.";

// A decimal integer in 1...100, digits only (no sign, no spaces).
std::optional<int> parsePercent(std::string_view text) {
    // Six digits at most keeps the value below 1,000,000, so int cannot overflow. Leading zeros
    // still pass, e.g. "000100" gives 100.
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 100) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<GlowCommand> GlowCommand::fromName(std::string_view name) {
    if (name == "on") {
        return setOn(true);
    }
    if (name == "off") {
        return setOn(false);
    }
    if (name == "toggle") {
        return toggle();
    }
    if (name == "open") {
        return open();
    }
    if (name.starts_with(brightnessPrefix)) {
        // An out-of-range or malformed number rejects the name, e.g. "brightness.0" or
        // "brightness.101".
        if (auto percent = parsePercent(name.substr(brightnessPrefix.size()))) {
            return brightness(*percent);
        }
        return std::nullopt;
    }
    if (name.starts_with(effectPrefix)) {
        if (auto glow = glowEffectFromString(name.substr(effectPrefix.size()))) {
            return effect(*glow);
        }
    }
    return std::nullopt;
}

std::optional<GlowCommand> GlowCommand::fromUrl(std::string_view url) {
    // The scheme is the text before the first colon.
    auto colon = url.find(':');
    if (colon == std::string_view::npos ||
        !equalsIgnoringAsciiCase(url.substr(0, colon), glowCommandScheme)) {
        return std::nullopt;
    }
    auto rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) {
        return std::nullopt;  // no authority, so no host
    }
    rest.remove_prefix(2);
    // The authority ends at the first '/', '?' or '#'.
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        // Userinfo runs up to the last '@'.
        authority.remove_prefix(at + 1);
    }
    if (auto port = authority.rfind(':'); port != std::string_view::npos) {
        // Text after the last colon is taken as a port, so "//on:80/x" yields "on". The host must
        // then match a name exactly.
        authority = authority.substr(0, port);
    }
    if (authority.empty()) {
        return std::nullopt;
    }
    return fromName(authority);
}

const std::vector<GlowCommand>& GlowCommand::all() {
    // Built once, on the first call. open is not included in this list.
    static const std::vector<GlowCommand> commands = [] {
        std::vector<GlowCommand> list{setOn(true), setOn(false), toggle()};
        for (auto glow : glow_effect::allCases) {
            list.push_back(effect(glow));
        }
        for (int percent : {20, 40, 60, 80, 100}) {
            list.push_back(brightness(percent));
        }
        return list;
    }();
    return commands;
}

std::string GlowCommand::name() const {
    switch (kind_) {
        case Kind::setOn:
            return on_ ? "on" : "off";
        case Kind::toggle:
            return "toggle";
        case Kind::open:
            return "open";
        case Kind::effect:
            return std::string(effectPrefix) + std::string(toString(effect_));
        case Kind::brightness:
            return std::string(brightnessPrefix) + std::to_string(percent_);
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

std::string GlowCommand::url() const {
    return std::string(glowCommandScheme) + "://" + name();
}

std::string GlowCommand::notificationName() const {
    return std::string(bus::commandNotificationPrefix) + name();
}

}  // namespace lumelo
