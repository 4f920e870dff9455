/*
 * Converts LidFinish to and from its stored text and its display name, and reads and writes it in
 * the settings store. It also gives each finish its four paint colours.
 */
#include "ui/lid/LidFinish.h"

#include "lumelo/storage/StoredText.h"
#include "ui/controls/Paint.h"

namespace lumelo {

std::string_view toString(LidFinish finish) {
    // Any value other than silver maps to "spaceBlack".
    return finish == LidFinish::silver ? "silver" : "spaceBlack";
}

std::optional<LidFinish> lidFinishFromString(std::string_view text) {
    return caseFromString(lid_finish::allCases, text);
}

namespace lid_finish {

using paint::rgb;

QString displayName(LidFinish finish) {
    return finish == LidFinish::silver ? QStringLiteral("Silver") : QStringLiteral("Space Black");
}

LidFinish load(const SettingsStore& store) {
    // A missing key and unrecognised text both end as spaceBlack.
    return lidFinishFromString(store.stringValue(settingsKey).value_or(""))
        .value_or(LidFinish::spaceBlack);
}

void store(SettingsStore& store, LidFinish finish) {
    store.setValue(settingsKey, std::string(toString(finish)));
}

Colors colors(LidFinish finish) {
    if (finish == LidFinish::silver) {
        // The order follows Colors: top-leading lid, bottom-trailing lid, unlit mark, swatch.
        return {rgb(0.86, 0.87, 0.89), rgb(0.70, 0.71, 0.74), rgb(0.58, 0.58, 0.58),
                rgb(0.80, 0.81, 0.83)};
    }
    return {rgb(0.17, 0.17, 0.19), rgb(0.09, 0.09, 0.10), rgb(0.06, 0.06, 0.06),
            rgb(0.13, 0.13, 0.15)};
}

}  // namespace lid_finish
}  // namespace lumelo
