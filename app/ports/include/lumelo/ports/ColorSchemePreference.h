#pragma once

#include <functional>

namespace lumelo {

// What the desktop asks of applications' colours.
enum class ColorSchemeWish { noPreference, dark, light };

// The desktop's light or dark preference. The handler hears the desktop's
// answer once it is known, then every change; no answer (no such setting,
// nobody to ask) is no preference.
class ColorSchemePreference {
  public:
    virtual ~ColorSchemePreference() = default;

    virtual void setHandler(std::function<void(ColorSchemeWish wish)> handler) = 0;
};

}  // namespace lumelo
