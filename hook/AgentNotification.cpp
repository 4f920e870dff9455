/*
 * Identifies the agent process that started this hook and posts the hook's report on the session
 * bus. agentProcess reads /proc/PID/stat through readStat, climbing from the parent past shells,
 * and returns the process id, its start time and the pid namespace inode as one string.
 * postAgentNotification takes that string with the report, adds the working folder when isUtf8
 * accepts it, and posts every entry under one deadline.
 */
#include "AgentNotification.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lumelo/contract/AgentWire.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/SessionBusPost.h"

namespace lumelo::hook {

namespace {

using Clock = std::chrono::steady_clock;

// The fields of one /proc/PID/stat line that the walk needs; startTicks stays as the text read,
// since it is only joined into the returned string.
struct ProcessStat {
    std::string name;
    long parent = 0;
    std::string startTicks;
};

// The fields of /proc/PID/stat this needs, without iostreams.
bool readStat(long pid, ProcessStat& stat) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<char, 1024> buffer{};
    // A single read of at most 1023 bytes, so the last byte of the buffer stays zero.
    const ssize_t size = ::read(fd, buffer.data(), buffer.size() - 1);
    ::close(fd);
    if (size <= 0) {
        return false;
    }
    const std::string_view text(buffer.data(), std::size_t(size));
    const auto open = text.find('(');
    // The name may itself hold parentheses, so the last ')' ends it: for "12 (a) b) S 7 ..." the
    // name is "a) b".
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return false;
    }
    stat.name = std::string(text.substr(open + 1, close - open - 1));
    // After the name: state (field 3), parent (4), ..., start time (22).
    std::vector<std::string_view> fields;
    // close + 2 skips ") ", so fields[0] is the state, fields[1] the parent and fields[19] the
    // start time.
    for (std::size_t at = close + 2; at < text.size() && fields.size() < 20;) {
        const auto end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (fields.size() < 20) {
        return false;
    }
    stat.parent = std::atol(std::string(fields[1]).c_str());
    stat.startTicks = std::string(fields[19]);
    return true;
}

bool isShell(std::string_view name) {
    for (std::string_view shell : {"sh", "dash", "bash", "zsh", "ksh", "mksh", "fish", "busybox"}) {
        if (name == shell) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string agentProcess() {
    struct stat pidNamespace {};
    // The namespace inode, joined into the result, tells apart equal process ids from different
    // pid namespaces; without it no process is named.
    if (::stat("/proc/self/ns/pid", &pidNamespace) != 0) {
        return {};
    }
    long pid = ::getppid();
    ProcessStat stat;
    // Climbs at most four levels from the parent. A shell whose parent is pid 1 or below ends the
    // walk, and if the last process read is still a shell, no process is named.
    for (int step = 0; step < 4; ++step) {
        if (pid <= 1 || !readStat(pid, stat)) {
            return {};
        }
        if (!isShell(stat.name) || stat.parent <= 1) {
            break;
        }
        pid = stat.parent;
    }
    if (isShell(stat.name)) {
        return {};
    }
    // A process 4242 started at tick 98765 in namespace inode 7 gives "4242 98765 7".
    return std::to_string(pid) + " " + stat.startTicks + " " + std::to_string(pidNamespace.st_ino);
}

namespace {

// The bus carries only UTF-8; a folder named otherwise is left out rather
// than costing the report.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte: 0xC3 has top bits 110, so "é" (C3 A9) takes two
        // bytes, and A9 passes as a continuation because its top bits are 10.
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A continuation byte in lead position, or a sequence cut short at the end of the text,
        // fails the whole check.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

session_bus::Posted postAgentNotification(const AgentNotification& report,
                                          const std::string& agentProcess,
                                          std::chrono::milliseconds budget, bool onlyIfLumeloRuns) {
    // The deadline is taken before the entries are built, so the budget covers the whole post and
    // not only the bus call.
    const auto deadline = Clock::now() + budget;
    using namespace agent_wire;
    std::vector<session_bus::Entry> entries{
        {sourceKey, report.source}, {stateKey, report.state}, {sessionKey, report.session}};
    // The transcript is a hint: one the bus cannot carry is left out.
    if (!report.transcript.empty() && report.transcript.find('\0') == std::string::npos) {
        entries.push_back({transcriptKey, report.transcript});
    }
    if (!agentProcess.empty()) {
        entries.push_back({agentProcessKey, agentProcess});
    }
    // The agent starts its hooks in the project it works on.
    char folder[4096];
    // A folder path too long for the 4096-byte buffer makes getcwd fail, and the project entry is
    // then left out as well.
    if (::getcwd(folder, sizeof folder) != nullptr && isUtf8(folder)) {
        entries.push_back({projectKey, folder});
    }
    // With onlyIfLumeloRuns the service name is passed on; otherwise nullptr is passed in its
    // place.
    return session_bus::postNotification(bus::agentNotification, entries,
                                         onlyIfLumeloRuns ? bus::serviceName : nullptr, deadline);
}

}  // namespace lumelo::hook
