#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lumelo/ports/LoginService.h"

namespace lumelo {

// Launch at login through an XDG autostart entry,
// <config home>/autostart/com.quarnfield.lumelo.desktop. Lumelo starts at
// login exactly when that entry exists, runs `executable` and is neither
// Hidden nor switched off (X-GNOME-Autostart-enabled=false).
class XdgAutostart final : public LoginService {
  public:
    // `executable`: the absolute path of this lumelo, which the entry starts
    // with `argument` (telling it that it was started at login).
    XdgAutostart(std::filesystem::path configHome, std::filesystem::path executable,
                 std::string argument);

    const std::filesystem::path& entryPath() const { return entry_; }

    Status status() const override;
    std::optional<std::string> registerLaunch() override;
    std::optional<std::string> unregisterLaunch() override;

  private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
    std::string argument_;
};

namespace desktop_entry {

// `program` quoted for an Exec line: in double quotes, with `"`, `` ` ``, `$`
// and `\` escaped and `%` doubled, then escaped as a desktop-entry string.
std::string quotedExec(const std::string& program);

// The program an Exec value runs: its first word, unquoted. Empty when the
// value has none.
std::optional<std::string> execProgram(const std::string& value);

}  // namespace desktop_entry
}  // namespace lumelo
