#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/agents/AgentTool.h"

namespace lumelo {

// Whether some process owns the application's bus name (the application runs).
bool isAppRunning(const QDBusConnection& bus);

// Claims the application's bus name without queueing; true when this process
// now owns it and is therefore the one running instance.
bool claimAppName(QDBusConnection& bus);

// The platform data of a call to the running instance: the activation token
// this process was started with (XDG_ACTIVATION_TOKEN), handed on so that the
// running instance may raise its window; empty without one.
QVariantMap activationPlatformData();

// Calls the running instance's org.freedesktop.Application: Open with `urls`,
// or Activate when `urls` is empty. Waits for the reply at most `timeoutMs`;
// true when the instance answered.
bool forwardToRunningApp(const QDBusConnection& bus, const QStringList& urls, int timeoutMs = 5000);

// Calls the running instance's org.freedesktop.Application ActivateAction
// with `action` and `parameter`; true when the instance answered within `timeoutMs`.
bool activateActionOfRunningApp(const QDBusConnection& bus, const QString& action,
                                const QVariantList& parameter = {}, int timeoutMs = 5000);

// Runs the event loop until the connection to the bus is lost (the bus went
// away); returns at once when `bus` is not connected.
void runUntilBusGone(QDBusConnection& bus);

// Each coding agent's activity as the running instance reports it; empty when
// no instance runs or it does not answer within two seconds.
std::map<AgentTool, AgentActivity> runningAgentActivities(const QDBusConnection& bus);
// Per tool, the hosts where one of its sessions waits for the user, as the
// running application tells them ("" for its own machine); empty when it does
// not run.
std::map<AgentTool, std::vector<std::string>> runningWaitingHosts(const QDBusConnection& bus);

// Each coding agent's last report as the running instance heard it: the state
// word and its age in whole seconds; empty as above, and for the agents not
// heard from since it started.
std::map<AgentTool, std::pair<std::string, long long>> runningAgentLastReports(
    const QDBusConnection& bus);

}  // namespace lumelo
