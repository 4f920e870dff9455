#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumelo/light/GlowEffect.h"

namespace lumelo {

// One command that another process (or a menu, a shortcut, a URL) sends to the
// running application. Its text `name()` is both the host of its URL
// ("lumelo://effect.candle") and the suffix of its notification name.
class GlowCommand {
  public:
    enum class Kind { setOn, effect, brightness, toggle, open };

    static GlowCommand setOn(bool on) { return GlowCommand(Kind::setOn, on, {}, 0); }
    static GlowCommand effect(GlowEffect effect) {
        return GlowCommand(Kind::effect, false, effect, 0);
    }
    // `percent` is carried as given; the engine clamps the brightness it yields.
    static GlowCommand brightness(int percent) {
        return GlowCommand(Kind::brightness, false, {}, percent);
    }
    static GlowCommand toggle() { return GlowCommand(Kind::toggle, false, {}, 0); }
    static GlowCommand open() { return GlowCommand(Kind::open, false, {}, 0); }

    // Exact and case-sensitive: "on", "off", "toggle", "open", "effect.<raw
    // value>" and "brightness.<1...100>"; empty for anything else.
    static std::optional<GlowCommand> fromName(std::string_view name);
    // A "lumelo" URL whose host (as written, percent-encoding untouched) is a
    // command name; path, query and fragment are ignored. Empty otherwise.
    static std::optional<GlowCommand> fromUrl(std::string_view url);

    // The commands the application observes as notifications, in this order:
    // on, off, toggle, the eight effects, brightness 20, 40, 60, 80, 100.
    static const std::vector<GlowCommand>& all();

    Kind kind() const { return kind_; }
    bool isOn() const { return on_; }                  // setOn only
    GlowEffect glowEffect() const { return effect_; }  // effect only
    int percent() const { return percent_; }           // brightness only

    std::string name() const;
    // "lumelo://" + name().
    std::string url() const;
    // "com.quarnfield.lumelo.command." + name().
    std::string notificationName() const;

    friend bool operator==(const GlowCommand&, const GlowCommand&) = default;

  private:
    GlowCommand(Kind kind, bool on, GlowEffect effect, int percent)
        : kind_(kind), on_(on), effect_(effect), percent_(percent) {}

    Kind kind_;
    bool on_;
    GlowEffect effect_;
    int percent_;
};

// The URL scheme of command URLs.
inline constexpr std::string_view glowCommandScheme = "lumelo";

}  // namespace lumelo
