/*
 * Checks appName and appVersion against four sets of build settings: a full version, no build
 * number, everything empty, and a build number with no short version.
 */
#include "lumelo/buildinfo/BuildSettings.h"

#include <gtest/gtest.h>

namespace lumelo::buildinfo {
namespace {

TEST(AppIdentity, VersionAndNameFromTheBuildSettings) {
    struct Row {
        BuildSettings settings;
        std::string name;
        std::string version;
    };
    const Row rows[] = {
        {{"Lumelo", "1.2", "7", "", ""}, "Lumelo", "1.2 (7)"},
        {{"Lumelo", "1.2", "", "", ""}, "Lumelo", "1.2"},
        {{"", "", "", "", ""}, "App", "0.0.0"},
        {{"Lumelo Beta", "", "12", "", ""}, "Lumelo Beta", "0.0.0 (12)"},
    };
    for (const Row& row : rows) {
        // The expected version differs in every row, so it names the failing row.
        SCOPED_TRACE(row.version);
        EXPECT_EQ(appName(row.settings), row.name);
        EXPECT_EQ(appVersion(row.settings), row.version);
    }
}

}  // namespace
}  // namespace lumelo::buildinfo
