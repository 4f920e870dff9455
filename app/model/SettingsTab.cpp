/*
 * Converts settings tabs to and from their stored words, and loads or saves the chosen tab under
 * settingsKey.
 */
#include "SettingsTab.h"

#include <string>

#include "lumelo/storage/StoredText.h"

namespace lumelo {

std::string_view toString(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return "general";
        case SettingsTab::agents:
            return "agents";
        case SettingsTab::about:
            return "about";
    }
    // Reached only by a value outside the enum, such as one cast from an integer; it falls back to
    // general.
    return "general";
}

std::optional<SettingsTab> settingsTabFromString(std::string_view text) {
    return caseFromString(settings_tab::allCases, text);
}

namespace settings_tab {

SettingsTab load(const SettingsStore& store) {
    // A missing value becomes "", which matches no case, so it also yields general.
    return settingsTabFromString(store.stringValue(settingsKey).value_or(""))
        .value_or(SettingsTab::general);
}

void store(SettingsStore& store, SettingsTab tab) {
    store.setValue(settingsKey, std::string(toString(tab)));
}

}  // namespace settings_tab
}  // namespace lumelo
