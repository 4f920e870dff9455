#pragma once

#include <string>

namespace lumelo::buildinfo {

/// The values fixed when Lumelo was built (cmake/BuildSettings.cmake).
/// Empty strings mean "not set in this build".
struct BuildSettings {
    std::string displayName;
    std::string shortVersion;
    std::string buildNumber;
    std::string webHost;
    std::string updateFeedUrl;
    // Installed from a distribution package, whose package manager brings
    // the updates: the app checks for none.
    bool updatesByPackageManager = false;
};

/// This build's settings.
const BuildSettings& buildSettings();

/// The feedback signing secret, empty when the build has none. Callers must
/// never log, print, show or store it.
std::string feedbackSecret();

/// The display name: `displayName` when set, otherwise "App".
std::string appName(const BuildSettings& settings = buildSettings());

/// "1.2 (7)" with a build number, "1.2" without; a missing short version
/// reads "0.0.0".
std::string appVersion(const BuildSettings& settings = buildSettings());

}  // namespace lumelo::buildinfo
