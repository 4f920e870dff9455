// Launch at login through a real autostart entry in a temporary config
// folder, and the search for the desktop's sound settings.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "lumelo/platform/SoundSettings.h"
#include "lumelo/platform/XdgAutostart.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;
using Status = LoginService::Status;

// Reads the whole file; a missing file gives an empty string.
std::string read(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the parent folders, then replaces the file's contents.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

struct Autostart : ::testing::Test {
    QTemporaryDir dir;
    fs::path config = fs::path(dir.path().toStdString()) / "config";
    // A path with a space, so registration must quote it.
    fs::path program = "/opt/Lumelo Tools/bin/lumelo";
    XdgAutostart autostart{config, program, "--autostart"};
};

TEST_F(Autostart, OnWritesAnEntryThatRunsThisProgramAndOffRemovesIt) {
    EXPECT_EQ(autostart.status(), Status::notRegistered);
    EXPECT_EQ(autostart.unregisterLaunch(), std::nullopt) << "nothing to remove is fine";
    EXPECT_EQ(autostart.registerLaunch(), std::nullopt);
    const fs::path entry = config / "autostart/com.quarnfield.lumelo.desktop";
    EXPECT_EQ(autostart.entryPath(), entry);
    const std::string text = read(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    // The path comes back in double quotes, the argument after it unquoted.
    EXPECT_NE(text.find("Exec=\"/opt/Lumelo Tools/bin/lumelo\" --autostart\n"), std::string::npos)
        << text;
    EXPECT_EQ(autostart.status(), Status::enabled);

    // Same config home, so the same entry file, but another executable.
    XdgAutostart elsewhere(config, "/usr/bin/lumelo", "--autostart");
    EXPECT_EQ(elsewhere.status(), Status::notFound) << "an entry for another copy of Lumelo";

    EXPECT_EQ(autostart.unregisterLaunch(), std::nullopt);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(autostart.status(), Status::notRegistered);
}

TEST_F(Autostart, AnEntrySwitchedOffReadsAsOff) {
    const fs::path entry = config / "autostart/com.quarnfield.lumelo.desktop";
    const std::string exec = "Exec=\"/opt/Lumelo Tools/bin/lumelo\" --autostart\n";
    struct Row {
        std::string text;
        Status status;
    };
    const Row rows[] = {
        {"[Desktop Entry]\nType=Application\n" + exec, Status::enabled},
        {"[Desktop Entry]\n" + exec + "Hidden=true\n", Status::notRegistered},
        {"[Desktop Entry]\n" + exec + "X-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"[Desktop Entry]\n" + exec + "[Desktop Action x]\nHidden=true\n", Status::enabled},
        {"[Desktop Entry]\nExec=/opt/Lumelo\\sTools/bin/lumelo\n", Status::notFound},
        {"[Desktop Entry]\nType=Application\n", Status::notFound},
        {"", Status::notFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Each row overwrites the same entry file.
        write(entry, row.text);
        EXPECT_EQ(autostart.status(), row.status);
    }
}

TEST_F(Autostart, AFileInTheWayIsAnErrorAndChangesNothing) {
    write(config / "autostart", "not a folder");
    // Opening the entry through a plain file fails, which reads as not registered.
    EXPECT_EQ(autostart.status(), Status::notRegistered);
    auto error = autostart.registerLaunch();
    ASSERT_TRUE(error);
    // The message names the folder that could not be created.
    EXPECT_NE(error->find((config / "autostart").string()), std::string::npos) << *error;
    // The file in the way is left untouched.
    EXPECT_EQ(read(config / "autostart"), "not a folder");
    // Removal finds no entry and succeeds.
    EXPECT_EQ(autostart.unregisterLaunch(), std::nullopt);
}

TEST_F(Autostart, AReadOnlyFolderIsAnError) {
    // Root ignores the missing write permission, so the error would not occur.
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    fs::create_directories(config / "autostart");
    // Read and search only: the folder exists, so the failure comes from writing the entry.
    fs::permissions(config / "autostart", fs::perms::owner_read | fs::perms::owner_exec);
    auto error = autostart.registerLaunch();
    // Restored before the asserts, so the temporary folder can still be deleted if one fails.
    fs::permissions(config / "autostart", fs::perms::owner_all);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Permission denied"), std::string::npos) << *error;
    // The failed write left no entry behind.
    EXPECT_EQ(autostart.status(), Status::notRegistered);
}

TEST(DesktopEntry, ExecQuotingRoundTrips) {
    for (const std::string program :
         {"/usr/bin/lumelo", "/home/a b/lumelo", R"(/x/"quoted"/lumelo)", "/x/$HOME/`x`/lumelo",
          R"(/x/back\slash/lumelo)", "/x/100%/lumelo"}) {
        SCOPED_TRACE(program);
        // Each path exercises one escape quotedExec makes, and an argument after it must not
        // disturb the round trip.
        const std::string exec = desktop_entry::quotedExec(program);
        EXPECT_EQ(desktop_entry::execProgram(exec + " --autostart"), program) << exec;
    }
    EXPECT_EQ(desktop_entry::quotedExec("/x/100%/lumelo"), "\"/x/100%%/lumelo\"");
    // One backslash becomes two for Exec, then four as a string value.
    EXPECT_EQ(desktop_entry::quotedExec(R"(/a\b)"), R"("/a\\\\b")");
    EXPECT_EQ(desktop_entry::execProgram("lumelo %u"), "lumelo");
    EXPECT_EQ(desktop_entry::execProgram("\"/unterminated"), std::nullopt);
    EXPECT_EQ(desktop_entry::execProgram("   "), std::nullopt);
}

TEST(SoundSettings, TheDesktopsOwnFirstThenAnyMixer) {
    struct Row {
        const char* desktop;
        QStringList installed;
        std::optional<ExternalProgram> found;
    };
    const Row rows[] = {
        {"GNOME",
         {"gnome-control-center", "pavucontrol"},
         ExternalProgram{"/bin/gnome-control-center", {"sound"}}},
        {"ubuntu:GNOME",
         {"gnome-control-center"},
         ExternalProgram{"/bin/gnome-control-center", {"sound"}}},
        {"KDE",
         {"systemsettings5", "pavucontrol"},
         ExternalProgram{"/bin/systemsettings5", {"kcm_pulseaudio"}}},
        {"XFCE", {"gnome-control-center", "pavucontrol"}, ExternalProgram{"/bin/pavucontrol", {}}},
        {"", {"pwvucontrol"}, ExternalProgram{"/bin/pwvucontrol", {}}},
        {"GNOME", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktop);
        // The lookup answers /bin/ plus the name for names in the row's installed list and an
        // empty string otherwise. The XFCE row shows a desktop's own panel is chosen only under
        // that desktop; ubuntu:GNOME shows a colon-separated list still matches.
        auto found = findSoundSettings(QString::fromLatin1(row.desktop), [&](const QString& name) {
            return row.installed.contains(name) ? "/bin/" + name : QString();
        });
        EXPECT_EQ(found, row.found);
    }
}

}  // namespace
}  // namespace lumelo
