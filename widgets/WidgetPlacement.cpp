/*
 * Stores the widget's last family under one key, and a position per family under keys made of the
 * family name plus an axis letter, such as mediumX and mediumY. Reads fall back to small, or to no
 * position, when values are absent or unusable. Writes are skipped when the stored value already
 * matches, so repeated saves leave the store untouched.
 */
#include "WidgetPlacement.h"

#include <array>
#include <cmath>
#include <string>

#include "lumelo/storage/StoredText.h"

namespace lumelo {

namespace {

constexpr std::string_view familyKey = "family";

std::string key(WidgetFamily family, std::string_view axis) {
    return std::string(toString(family)) + std::string(axis);
}

}  // namespace

std::string_view toString(WidgetFamily family) {
    return family == WidgetFamily::medium ? "medium" : "small";
}

std::optional<WidgetFamily> widgetFamilyFromString(std::string_view text) {
    constexpr std::array all{WidgetFamily::small, WidgetFamily::medium};
    return caseFromString(all, text);
}

WidgetFamily WidgetPlacement::family() const {
    const auto name = store_.stringValue(familyKey);
    // A missing value and an unknown name both fall back to small.
    return name ? widgetFamilyFromString(*name).value_or(WidgetFamily::small) : WidgetFamily::small;
}

void WidgetPlacement::setFamily(WidgetFamily family) {
    // An absent stored value also compares as different, so the first call always writes.
    if (store_.stringValue(familyKey) != toString(family)) {
        store_.setValue(familyKey, std::string(toString(family)));
    }
}

std::optional<WidgetPlacement::Position> WidgetPlacement::position(WidgetFamily family) const {
    const auto x = store_.doubleValue(key(family, "X"));
    const auto y = store_.doubleValue(key(family, "Y"));
    // Far beyond any desktop means the file was edited by hand: ignore it.
    auto usable = [](const std::optional<double>& v) {
        // Each coordinate must be present, finite and within a million pixels of zero; if either
        // fails, the whole position is discarded.
        return v && std::isfinite(*v) && std::abs(*v) < 1e6;
    };
    if (!usable(x) || !usable(y)) {
        return std::nullopt;
    }
    // Stored doubles are rounded to the nearest integer, so 120.6 reads as 121.
    return Position{int(std::lround(*x)), int(std::lround(*y))};
}

void WidgetPlacement::setPosition(WidgetFamily family, Position position) {
    // The comparison uses the validated, rounded reading, so an unusable saved value counts as
    // different and gets overwritten.
    if (this->position(family) == position) {
        return;
    }
    store_.setValue(key(family, "X"), double(position.x));
    store_.setValue(key(family, "Y"), double(position.y));
}

}  // namespace lumelo
