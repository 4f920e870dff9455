/*
 * Derives the display name and the version text from the build settings, putting "App" and "0.0.0"
 * in place of empty fields.
 */
#include "lumelo/buildinfo/BuildSettings.h"

namespace lumelo::buildinfo {

std::string appName(const BuildSettings& settings) {
    return settings.displayName.empty() ? "App" : settings.displayName;
}

std::string appVersion(const BuildSettings& settings) {
    const std::string shortVersion =
        settings.shortVersion.empty() ? "0.0.0" : settings.shortVersion;
    // Example: "1.2" with build "7" gives "1.2 (7)"; with an empty build number it gives just
    // "1.2".
    if (settings.buildNumber.empty())
        return shortVersion;
    return shortVersion + " (" + settings.buildNumber + ")";
}

}  // namespace lumelo::buildinfo
