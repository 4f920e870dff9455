// What the fuzz targets share: a check that stops the run with the broken
// promise named, and a private scratch folder removed at exit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (false)

namespace lumelo::fuzz {

// A private folder on a memory file system where there is one: fsync costs
// next to nothing there. Made once per run; `name` starts its file name.
inline const std::filesystem::path& scratchFolder(const char* name) {
    namespace fs = std::filesystem;
    static const fs::path folder = [name] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

}  // namespace lumelo::fuzz
