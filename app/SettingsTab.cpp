/*
 * Maps each SettingsTab to its stored text and back, and keeps the last tab in the settings. A
 * missing setting, or text that matches no tab, loads as general.
 */
#include "SettingsTab.h"

#include <string>

namespace lumelo::settings_tab {

std::string_view rawValue(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return "general";
        case SettingsTab::agents:
            return "agents";
        case SettingsTab::about:
            return "about";
    }
    // Reached only for a value outside the enumerators, which is treated as general.
    return "general";
}

std::optional<SettingsTab> fromRaw(std::string_view text) {
    for (SettingsTab tab : allCases) {
        if (rawValue(tab) == text) {
            return tab;
        }
    }
    return std::nullopt;
}

SettingsTab load(const SettingsStore& store) {
    return fromRaw(store.stringValue(settingsKey).value_or("")).value_or(SettingsTab::general);
}

void store(SettingsStore& store, SettingsTab tab) {
    store.setValue(settingsKey, std::string(rawValue(tab)));
}

}  // namespace lumelo::settings_tab
