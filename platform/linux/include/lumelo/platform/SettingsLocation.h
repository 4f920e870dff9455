#pragma once

#include <filesystem>

namespace lumelo {

// The user's home directory: $HOME when set and not empty, otherwise the
// password database's entry for this user.
std::filesystem::path homeDirectory();

// ${XDG_CONFIG_HOME:-$HOME/.config}; an empty XDG_CONFIG_HOME counts as unset.
std::filesystem::path configHome();

// Where the application keeps its saved settings:
// <config home>/com.quarnfield.lumelo/defaults.json
std::filesystem::path defaultsFilePath();

}  // namespace lumelo
