/*
 * Decides from /proc whether an agent process, named by the text "pid startTicks pidNamespace",
 * has ended. It returns true only when it is sure: the /proc entry is missing, the process is a
 * zombie or dead, or the pid now has another start time (it was reused). Malformed input, another
 * pid namespace, or any unclear read gives false.
 */
#include "lumelo/platform/AgentProcessCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "lumelo/platform/OwnedFd.h"

namespace lumelo {

namespace {

// Reads one leading number and drops at most one following space. For example, "123 45" yields 123
// and leaves "45". It fails on no digits or on overflow.
template <typename Number>
bool readNumber(std::string_view& text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data()) {
        return false;
    }
    text.remove_prefix(std::size_t(end - text.data()));
    if (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return true;
}

}  // namespace

bool agentProcessGone(std::string_view agentProcess) {
    long pid = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t pidNamespace = 0;
    // All three numbers must be present with nothing after them. Pid 0 and 1 are refused.
    if (!readNumber(agentProcess, pid) || !readNumber(agentProcess, startTicks) ||
        !readNumber(agentProcess, pidNamespace) || !agentProcess.empty() || pid <= 1) {
        return false;
    }
    struct stat ours {};
    // A pid means something only inside the namespace it was recorded in, so a different namespace
    // inode is never taken as proof.
    if (::stat("/proc/self/ns/pid", &ours) != 0 || ours.st_ino != pidNamespace) {
        return false;
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        // Only ENOENT counts as ended; permission or other errors say nothing.
        return errno == ENOENT;
    }
    std::array<char, 1024> buffer{};
    const ssize_t size = ::read(file.get(), buffer.data(), buffer.size() - 1);
    if (size <= 0) {
        return size == 0 || errno == ESRCH;  // it ended while being read
    }
    std::string_view text(buffer.data(), std::size_t(size));
    // The command name in parentheses may itself hold spaces or ')', so the last ')' is used. The
    // state letter sits two bytes after it, and the guard checks that this byte exists.
    const auto close = text.rfind(')');
    if (close == std::string_view::npos || close + 2 >= text.size()) {
        return false;
    }
    text.remove_prefix(close + 2);
    const char state = text.front();
    if (state == 'Z' || state == 'X') {
        return true;
    }
    // Fields after the name: state (3) ... start time (22).
    for (int field = 3; field < 22; ++field) {
        const auto space = text.find(' ');
        if (space == std::string_view::npos) {
            return false;
        }
        text.remove_prefix(space + 1);
    }
    std::uint64_t started = 0;
    // A different start time means the pid belongs to a newer process.
    return readNumber(text, started) && started != startTicks;
}

}  // namespace lumelo
