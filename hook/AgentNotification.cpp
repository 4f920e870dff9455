#include "AgentNotification.h"

#include <string>
#include <vector>

#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/SessionBusPost.h"

namespace lumelo::hook {

void postAgentNotification(const AgentReport& report, std::chrono::milliseconds budget) {
    std::vector<session_bus::Entry> entries{
        {"source", report.source}, {"state", report.state}, {"session", report.session}};
    // The transcript is a hint: one the bus cannot carry is left out.
    if (!report.transcript.empty() && report.transcript.find('\0') == std::string::npos) {
        entries.push_back({"transcript", report.transcript});
    }
    session_bus::postNotification(bus::agentNotification, entries, nullptr,
                                  std::chrono::steady_clock::now() + budget);
}

}  // namespace lumelo::hook
