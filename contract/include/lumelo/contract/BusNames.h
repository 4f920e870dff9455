#pragma once

// The session-bus contract between lumelo, lumelo-hook and lumelo-widgets.
// Header-only so that the hook tool can use it without linking anything of ours;
// every bus name, member and property name either side uses is spelled here.
namespace lumelo::bus {

// The running application owns this name and serves `objectPath`.
inline constexpr const char* serviceName = "com.quarnfield.lumelo";
inline constexpr const char* objectPath = "/com/quarnfield/lumelo";

// org.freedesktop.Application: commands by URL or by action name.
inline constexpr const char* applicationInterface = "org.freedesktop.Application";
inline constexpr const char* activateMember = "Activate";
inline constexpr const char* openMember = "Open";
inline constexpr const char* activateActionMember = "ActivateAction";
// In the platform data of those three: the token that lets the compositor
// raise the window of the program asked (a launcher's XDG_ACTIVATION_TOKEN).
inline constexpr const char* activationTokenKey = "activation-token";
// The one action that is not a light command: opens the feedback window.
inline constexpr const char* feedbackAction = "feedback";
// The action that picks the light to drive; its one parameter is the LED's
// name, or "" for Automatic.
inline constexpr const char* useLightAction = "light";
// The action that shows the settings window; its one optional parameter is
// the tab, "general", "agents" or "about". Every other action name is a command.
inline constexpr const char* settingsAction = "settings";

// The light's state, read-only; every property but `levelProperty` is
// announced through PropertiesChanged.
inline constexpr const char* lightInterface = "com.quarnfield.lumelo.Light";
inline constexpr const char* isOnProperty = "IsOn";
inline constexpr const char* brightnessProperty = "Brightness";
inline constexpr const char* effectProperty = "Effect";
inline constexpr const char* speedProperty = "Speed";
inline constexpr const char* agentActivityProperty = "AgentActivity";
inline constexpr const char* isHardwareProperty = "IsHardware";
inline constexpr const char* levelProperty = "Level";
// The LED being driven ("" for the simulated light), and why the LED that
// was wanted is not ("" when nothing is wrong).
inline constexpr const char* ledNameProperty = "LedName";
inline constexpr const char* ledProblemProperty = "LedProblem";
inline constexpr const char* lightProperties[] = {
    isOnProperty,  brightnessProperty,    effectProperty,
    speedProperty, agentActivityProperty, isHardwareProperty,
    levelProperty, ledNameProperty,       ledProblemProperty};

// Per-tool agent activity for the command line: Activities a{sv} (tool →
// activity), Connected as (the tools carrying Lumelo's hooks) and
// LastReports a{sv} (tool → "<state word> <seconds ago>", for the tools heard
// from since the application started; read on demand, never announced).
inline constexpr const char* agentsInterface = "com.quarnfield.lumelo.Agents";
inline constexpr const char* activitiesProperty = "Activities";
inline constexpr const char* connectedProperty = "Connected";
// Tool → as: the hosts where one of its sessions waits for the user ("" for
// the machine Lumelo runs on), for every tool.
inline constexpr const char* waitingHostsProperty = "WaitingHosts";
inline constexpr const char* lastReportsProperty = "LastReports";
inline constexpr const char* agentsProperties[] = {activitiesProperty, connectedProperty,
                                                   waitingHostsProperty, lastReportsProperty};

// The standard properties interface the two status interfaces are read through.
inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* getMember = "Get";
inline constexpr const char* getAllMember = "GetAll";
inline constexpr const char* propertiesChangedMember = "PropertiesChanged";

// The bus daemon itself; a Ping round trip proves earlier messages left.
inline constexpr const char* daemonName = "org.freedesktop.DBus";
inline constexpr const char* daemonPath = "/org/freedesktop/DBus";
inline constexpr const char* peerInterface = "org.freedesktop.DBus.Peer";
inline constexpr const char* pingMember = "Ping";
// Whether a name has an owner (whether the application runs).
inline constexpr const char* daemonInterface = "org.freedesktop.DBus";
inline constexpr const char* nameHasOwnerMember = "NameHasOwner";

// What a connection tells itself when the bus went away.
inline constexpr const char* localPath = "/org/freedesktop/DBus/Local";
inline constexpr const char* localInterface = "org.freedesktop.DBus.Local";
inline constexpr const char* disconnectedMember = "Disconnected";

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
