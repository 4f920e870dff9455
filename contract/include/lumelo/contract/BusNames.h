#pragma once

// The session-bus contract between lumelo, lumelo-hook and lumelo-widgets.
// Header-only so that the hook tool can use it without linking anything of ours.
namespace lumelo::bus {

// The running application owns this name and serves `objectPath`.
inline constexpr const char* serviceName = "com.quarnfield.lumelo";
inline constexpr const char* objectPath = "/com/quarnfield/lumelo";
inline constexpr const char* applicationInterface = "org.freedesktop.Application";
inline constexpr const char* lightInterface = "com.quarnfield.lumelo.Light";
// Per-tool agent activity for the command line: property Activities a{ss}.
inline constexpr const char* agentsInterface = "com.quarnfield.lumelo.Agents";

// Broadcast notifications: signal Posted(s name, a{sv} userInfo).
inline constexpr const char* notificationsPath = "/com/quarnfield/lumelo/Notifications";
inline constexpr const char* notificationsInterface = "com.quarnfield.lumelo.Notifications";
inline constexpr const char* postedMember = "Posted";
inline constexpr const char* postedSignature = "sa{sv}";

// Notification names.
inline constexpr const char* agentNotification = "com.quarnfield.lumelo.agent";
inline constexpr const char* commandNotificationPrefix = "com.quarnfield.lumelo.command.";
inline constexpr const char* reloadTimelinesNotification = "com.quarnfield.lumelo.reloadTimelines";
inline constexpr const char* reloadControlsNotification = "com.quarnfield.lumelo.reloadControls";
// Someone changed the agents' hook files (`lumelo agents connect`); no user info.
inline constexpr const char* connectionsChangedNotification =
    "com.quarnfield.lumelo.connectionsChanged";

// Widget and control kinds named in reload requests.
inline constexpr const char* widgetKind = "com.quarnfield.lumelo.widget";
inline constexpr const char* powerControlKind = "com.quarnfield.lumelo.power";

}  // namespace lumelo::bus
