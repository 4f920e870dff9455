/*
 * Turns the argument list into exactly one Action and supplies the help text. Help or version wins
 * when it comes first, whatever follows it. A size name is accepted only as the sole argument, and
 * no arguments means showing the size used last. Everything else is a usage error.
 */
#include "WidgetOptions.h"

#include "WidgetPlacement.h"

namespace lumelo::widget_options {

Action parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return Show{};
    }
    const auto& first = arguments[0];
    if (first == "--help" || first == "-h") {
        return ShowHelp{};
    }
    if (first == "--version") {
        return ShowVersion{};
    }
    // A valid size followed by any extra argument falls through to the usage error, as does an
    // unknown single word.
    if (arguments.size() == 1) {
        if (auto family = widgetFamilyFromString(first)) {
            return Show{family};
        }
    }
    return UsageError{"Usage: lumelo-widgets [small|medium]. Run lumelo-widgets --help for more."};
}

// The sizes and flags listed here should match what parse accepts.
std::string helpText() {
    return "Usage: lumelo-widgets [small|medium]\n"
           "\n"
           "Shows Lumelo's desktop widget: whether the logo light is on, its effect and\n"
           "brightness, with a power button, five brightness steps and, in the medium\n"
           "size, the eight effects. A click elsewhere on the widget opens Lumelo; drag\n"
           "the widget to move it.\n"
           "\n"
           "  small                     The small widget\n"
           "  medium                    The medium widget, with the effects\n"
           "  -h, --help                Show this help\n"
           "  --version                 Show the version\n"
           "\n"
           "Without a size, the widget comes back in the size it had last, where it was\n"
           "last put (remembered in ~/.config/com.quarnfield.lumelo/widget.json, or under\n"
           "$XDG_CONFIG_HOME). The widget reads Lumelo's saved settings and never writes\n"
           "them; it refreshes when Lumelo announces a change. Its buttons reach Lumelo\n"
           "over the session bus, or start it in the background when it is not running.\n";
}

}  // namespace lumelo::widget_options
