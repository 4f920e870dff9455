/*
 * Stands in for a brightness client. Property writes are kept in a map that copyProperty reads
 * back, and every write is logged as text such as "key = 0.4" to writes and to the optional
 * onWrite callback.
 */
#include "lumelo/light/RecordingBrightnessClient.h"

#include <cstdio>

namespace lumelo {

namespace {

std::string describeDouble(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    std::string out = text;
    // Keeps a double recognisable as one: %g prints 2.0 as "2", which becomes "2.0", while 0.4 and
    // 1e+09 are left as printed.
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace

std::string describe(const BrightnessValue& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return describeDouble(*number);
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*whole);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return "\"" + *text + "\"";
    }
    // Any other value is a dictionary, listed as "key: value" pairs joined by commas; an empty
    // dictionary gives an empty string.
    std::string out;
    for (const auto& [key, number] : std::get<BrightnessDictionary>(value)) {
        out += (out.empty() ? "" : ", ") + key + ": " + describeDouble(number);
    }
    return out;
}

std::optional<BrightnessValue> RecordingBrightnessClient::copyProperty(std::string_view key) {
    if (auto found = properties.find(key); found != properties.end()) {
        return found->second;
    }
    return std::nullopt;
}

void RecordingBrightnessClient::setProperty(std::string_view key, const BrightnessValue& value) {
    properties.insert_or_assign(std::string(key), value);
    log(std::string(key) + " = " + describe(value));
}

// Keyboard writes are logged but not kept, so copyProperty never returns them.
void RecordingBrightnessClient::setKeyboardProperty(std::string_view key,
                                                    const BrightnessValue& value,
                                                    std::uint64_t keyboardId) {
    log(std::string(key) + "[" + std::to_string(keyboardId) + "] = " + describe(value));
}

// Each write lands in writes before onWrite sees it.
void RecordingBrightnessClient::log(std::string write) {
    writes.push_back(write);
    if (onWrite) {
        onWrite(write);
    }
}

}  // namespace lumelo
