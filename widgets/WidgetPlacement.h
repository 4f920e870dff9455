#pragma once

#include <optional>
#include <string_view>

#include "GlowWidgetView.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// Where the desktop widget sits and which size it has, kept in a store of
// its own (never Lumelo's settings): the last family shown, and a position
// per family. Missing or mistyped values read as absent.
class WidgetPlacement {
  public:
    explicit WidgetPlacement(SettingsStore& store) : store_(store) {}

    // The family shown last; small when none was.
    WidgetFamily family() const;
    void setFamily(WidgetFamily family);

    // The window's top-left corner on the desktop for `family`, if saved.
    struct Position {
        int x = 0;
        int y = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    std::optional<Position> position(WidgetFamily family) const;
    // Writes only when the position differs from the saved one.
    void setPosition(WidgetFamily family, Position position);

  private:
    SettingsStore& store_;
};

// "small" or "medium".
std::string_view toString(WidgetFamily family);
// Exact, case-sensitive; empty for any other text.
std::optional<WidgetFamily> widgetFamilyFromString(std::string_view text);

}  // namespace lumelo
