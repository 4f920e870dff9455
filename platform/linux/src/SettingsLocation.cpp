/*
 * Resolves per-user paths: home is HOME, then the password database, then /. Config is
 * XDG_CONFIG_HOME or ~/.config, and defaults.json sits in a folder named by bus::serviceName.
 */
#include "lumelo/platform/SettingsLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "lumelo/contract/BusNames.h"

namespace lumelo {

namespace {

// An empty variable counts as unset, so HOME= falls through to the password entry.
const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (const char* home = nonEmptyEnv("HOME")) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path configHome() {
    if (const char* config = nonEmptyEnv("XDG_CONFIG_HOME")) {
        return config;
    }
    return homeDirectory() / ".config";
}

std::filesystem::path defaultsFilePath() {
    return configHome() / bus::serviceName / "defaults.json";
}

}  // namespace lumelo
