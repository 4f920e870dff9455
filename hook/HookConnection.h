#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "lumelo/agents/HookFileEditor.h"

// `lumelo-hook --connect [TOOL...]` and `--disconnect [TOOL...]`: the hook
// adds itself to the agents' settings, or takes itself out, on a machine
// where Lumelo itself is not installed (a remote host that `lumelo remote
// install` copied it to). The edits are those of `lumelo agents connect`.
namespace lumelo::hook {

inline constexpr std::string_view connectFlag = "--connect";
inline constexpr std::string_view disconnectFlag = "--disconnect";

// Whether the words ask for a connection change rather than report an event.
bool isConnectionCommand(std::span<const std::string_view> words);

// Writes text to standard output or standard error.
using WriteText = std::function<void(std::string_view)>;

// Connects (or disconnects) the named tools, or without names every tool
// whose configuration folder exists (every connected one). The hooks run
// `hookPath`, this program's absolute path. One line per tool to `out`, a
// sentence per failure to `err`. Returns 0, or 1 when a tool failed or there
// was none to connect, 2 for an unknown tool.
int runConnection(std::span<const std::string_view> words, const HookFileEditor& editor,
                  const std::filesystem::path& hookPath, const WriteText& out,
                  const WriteText& err);

// The whole `--connect` / `--disconnect` run of this process: the agents'
// files found through its environment, its own path (/proc/self/exe) as the
// hook's, standard output and error. Returns the exit status.
int runConnectionProcess(int argc, char** argv);

}  // namespace lumelo::hook
