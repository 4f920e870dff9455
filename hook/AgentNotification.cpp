#include "AgentNotification.h"

#include <string>
#include <vector>

#include "lumelo/contract/AgentWire.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/SessionBusPost.h"

namespace lumelo::hook {

void postAgentNotification(const AgentNotification& notification,
                           std::chrono::milliseconds budget) {
    using namespace agent_wire;
    std::vector<session_bus::Entry> entries{{sourceKey, notification.source},
                                            {stateKey, notification.state},
                                            {sessionKey, notification.session}};
    // The transcript is a hint: one the bus cannot carry is left out.
    if (!notification.transcript.empty() &&
        notification.transcript.find('\0') == std::string::npos) {
        entries.push_back({transcriptKey, notification.transcript});
    }
    session_bus::postNotification(bus::agentNotification, entries, nullptr,
                                  std::chrono::steady_clock::now() + budget);
}

}  // namespace lumelo::hook
