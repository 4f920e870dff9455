/*
 * Picks a program that opens the sound settings. Candidates for a desktop named in
 * XDG_CURRENT_DESKTOP are tried first, then desktop-neutral mixers, each in list order. The first
 * one whose executable is found wins.
 */
#include "lumelo/platform/SoundSettings.h"

#include <QStandardPaths>

namespace lumelo {

namespace {

struct Candidate {
    const char* desktop;  // empty: any desktop
    const char* program;
    QStringList arguments;
};

}  // namespace

std::optional<ExternalProgram> findSoundSettings(
    const QString& currentDesktop, const std::function<QString(const QString&)>& findExecutable) {
    const Candidate candidates[] = {
        {"GNOME", "gnome-control-center", {"sound"}},
        {"KDE", "systemsettings", {"kcm_pulseaudio"}},
        {"KDE", "systemsettings5", {"kcm_pulseaudio"}},
        {"X-Cinnamon", "cinnamon-settings", {"sound"}},
        {"MATE", "mate-volume-control", {}},
        {"", "pavucontrol", {}},
        {"", "pavucontrol-qt", {}},
        {"", "pwvucontrol", {}},
    };
    // The variable may list several names separated by colons; "ubuntu:GNOME" matches the GNOME
    // entry, and the comparison ignores case.
    const QStringList desktops = currentDesktop.split(':', Qt::SkipEmptyParts);
    for (bool ownDesktop : {true, false}) {
        for (const Candidate& candidate : candidates) {
            const bool isDesktops = *candidate.desktop != '\0';
            // The first pass keeps only entries for a listed desktop, the second only entries with
            // an empty desktop; an entry for an unlisted desktop is never tried.
            if (ownDesktop != isDesktops ||
                (isDesktops &&
                 !desktops.contains(QLatin1String(candidate.desktop), Qt::CaseInsensitive))) {
                continue;
            }
            const QString path = findExecutable(QLatin1String(candidate.program));
            if (!path.isEmpty()) {
                return ExternalProgram{path, candidate.arguments};
            }
        }
    }
    return std::nullopt;
}

// Uses the real environment and a PATH search for executables.
std::optional<ExternalProgram> findSoundSettings() {
    return findSoundSettings(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), [](const QString& name) {
        return QStandardPaths::findExecutable(name);
    });
}

}  // namespace lumelo
