/*
 * Turns a Launch into at most one request to the running instance, taking the first case that
 * applies: the feedback action, then the settings action with an optional tab name, then a plain
 * forward of the URL or of nothing; a login launch sends nothing.
 */
#include "LaunchForwarding.h"

#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusInstance.h"

namespace lumelo {

void forwardLaunch(const QDBusConnection& bus, const command_line::Launch& launch) {
    if (launch.feedback) {
        activateActionOfRunningApp(bus, QString::fromLatin1(bus::feedbackAction));
    } else if (launch.settings) {
        QVariantList parameter;
        // Without a tab the parameter list stays empty, so the receiver gets no tab at all.
        if (launch.settings->tab) {
            parameter << QString::fromStdString(std::string(toString(*launch.settings->tab)));
        }
        activateActionOfRunningApp(bus, bus::settingsAction, parameter);
    } else if (!launch.atLogin) {
        forwardToRunningApp(
            bus, launch.url ? QStringList{QString::fromStdString(*launch.url)} : QStringList{});
    }
}

}  // namespace lumelo
