#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumelo {

// A program to start, found on this machine.
struct ExternalProgram {
    QString path;
    QStringList arguments;

    bool operator==(const ExternalProgram&) const = default;
};

// Where the user sees what the sound server records: the desktop's own sound
// settings first (by XDG_CURRENT_DESKTOP, colon-separated), then any mixer
// that lists recording streams. `findExecutable` returns the full path of a
// program name, empty when it is not installed. Empty when nothing is found.
std::optional<ExternalProgram> findSoundSettings(
    const QString& currentDesktop, const std::function<QString(const QString&)>& findExecutable);

// The same for this session: XDG_CURRENT_DESKTOP and PATH.
std::optional<ExternalProgram> findSoundSettings();

}  // namespace lumelo
