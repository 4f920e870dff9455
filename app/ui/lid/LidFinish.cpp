#include "ui/lid/LidFinish.h"

#include "ui/controls/Paint.h"

namespace lumelo::lid_finish {

using paint::rgb;

std::string_view rawValue(LidFinish finish) {
    return finish == LidFinish::silver ? "silver" : "spaceBlack";
}

QString displayName(LidFinish finish) {
    return finish == LidFinish::silver ? QStringLiteral("Silver") : QStringLiteral("Space Black");
}

LidFinish fromRaw(std::string_view text) {
    return text == "silver" ? LidFinish::silver : LidFinish::spaceBlack;
}

LidFinish load(const SettingsStore& store) {
    return fromRaw(store.stringValue(settingsKey).value_or(""));
}

void store(SettingsStore& store, LidFinish finish) {
    store.setValue(settingsKey, std::string(rawValue(finish)));
}

Colors colors(LidFinish finish) {
    if (finish == LidFinish::silver) {
        return {rgb(0.86, 0.87, 0.89), rgb(0.70, 0.71, 0.74), rgb(0.58, 0.58, 0.58),
                rgb(0.80, 0.81, 0.83)};
    }
    return {rgb(0.17, 0.17, 0.19), rgb(0.09, 0.09, 0.10), rgb(0.06, 0.06, 0.06),
            rgb(0.13, 0.13, 0.15)};
}

}  // namespace lumelo::lid_finish
