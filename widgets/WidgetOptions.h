#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "GlowWidgetView.h"

namespace lumelo::widget_options {

// What `lumelo-widgets ARGS...` asks for.
struct Show {
    std::optional<WidgetFamily> family;  // empty: the size shown last
};
struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
    std::string message;
};
using Action = std::variant<Show, ShowHelp, ShowVersion, UsageError>;

// Arguments without the program name.
Action parse(const std::vector<std::string>& arguments);

std::string helpText();

}  // namespace lumelo::widget_options
