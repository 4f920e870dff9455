#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace lumelo {

// Replaces this process with the program at `relativePath` from this
// executable's own folder: same process, same arguments, same environment.
// Returns only when that fails, with the exit status, having said why.
inline int becomeProgramBeside(const char* relativePath, char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // Never a path from the working folder in its place.
        std::cerr << "lumelo: cannot find its own folder: " << error.message() << "\n";
        return 1;
    }
    const auto program = (self.parent_path() / relativePath).lexically_normal();
    execv(program.c_str(), argv);
    std::cerr << "lumelo: cannot start " << program.string() << ": " << std::strerror(errno)
              << "\n";
    return 1;
}

}  // namespace lumelo
