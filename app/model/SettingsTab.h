#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// The settings window's tabs, in the order it shows them. The stored text is
// what "settingsTab" stores and what `lumelo settings TAB` takes.
enum class SettingsTab { general, agents, about };

// "general", "agents" or "about".
std::string_view toString(SettingsTab tab);
// Exact, case-sensitive; empty for any other text.
std::optional<SettingsTab> settingsTabFromString(std::string_view text);

namespace settings_tab {

inline constexpr std::array<SettingsTab, 3> allCases = {SettingsTab::general, SettingsTab::agents,
                                                        SettingsTab::about};
inline constexpr std::string_view settingsKey = "settingsTab";

// The stored tab; general when none (or an unknown one) is stored.
SettingsTab load(const SettingsStore& store);
void store(SettingsStore& store, SettingsTab tab);

}  // namespace settings_tab
}  // namespace lumelo
