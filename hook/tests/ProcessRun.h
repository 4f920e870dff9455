#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace lumelo::hook::testing {

struct ProcessResult {
    bool exited = false;  // false: killed by a signal or stopped after the time limit
    int status = -1;      // exit status when `exited`
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

// Runs `argv` with exactly `env` as its environment. With `input`, writes it
// to standard input and closes it; without, standard input stays open and
// empty until the process ends, so a process that reads it never finishes.
// A process still running after `limit` is killed.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string* input, std::chrono::milliseconds limit);

}  // namespace lumelo::hook::testing
