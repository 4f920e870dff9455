#include "WidgetPlacement.h"

#include <cmath>
#include <string>

namespace lumelo {

namespace {

constexpr std::string_view familyKey = "family";

std::string key(WidgetFamily family, std::string_view axis) {
    return std::string(familyName(family)) + std::string(axis);
}

}  // namespace

std::string_view familyName(WidgetFamily family) {
    return family == WidgetFamily::medium ? "medium" : "small";
}

std::optional<WidgetFamily> familyFromName(std::string_view name) {
    if (name == "small") {
        return WidgetFamily::small;
    }
    if (name == "medium") {
        return WidgetFamily::medium;
    }
    return std::nullopt;
}

WidgetFamily WidgetPlacement::family() const {
    const auto name = store_.stringValue(familyKey);
    return name ? familyFromName(*name).value_or(WidgetFamily::small) : WidgetFamily::small;
}

void WidgetPlacement::setFamily(WidgetFamily family) {
    if (store_.stringValue(familyKey) != familyName(family)) {
        store_.setValue(familyKey, std::string(familyName(family)));
    }
}

std::optional<WidgetPlacement::Position> WidgetPlacement::position(WidgetFamily family) const {
    const auto x = store_.doubleValue(key(family, "X"));
    const auto y = store_.doubleValue(key(family, "Y"));
    // Far beyond any desktop means the file was edited by hand: ignore it.
    auto usable = [](const std::optional<double>& v) {
        return v && std::isfinite(*v) && std::abs(*v) < 1e6;
    };
    if (!usable(x) || !usable(y)) {
        return std::nullopt;
    }
    return Position{int(std::lround(*x)), int(std::lround(*y))};
}

void WidgetPlacement::setPosition(WidgetFamily family, Position position) {
    if (this->position(family) == position) {
        return;
    }
    store_.setValue(key(family, "X"), double(position.x));
    store_.setValue(key(family, "Y"), double(position.y));
}

}  // namespace lumelo
