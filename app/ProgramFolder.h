#pragma once

#include <QCoreApplication>
#include <filesystem>

namespace lumelo {

// The folder of the `lumelo` that people, scripts and the desktop run, where
// lumelo-hook sits as well. LUMELO_PROGRAM_FOLDER says where that is as seen
// from this executable's own folder: `lumelo-actions` and the application
// are installed apart from it.
inline std::filesystem::path programFolder() {
    return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
            LUMELO_PROGRAM_FOLDER)
        .lexically_normal();
}

inline std::filesystem::path hookToolPath() {
    return programFolder() / "lumelo-hook";
}

}  // namespace lumelo
