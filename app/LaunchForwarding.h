#pragma once

#include <QDBusConnection>

#include "CommandLine.h"

namespace lumelo {

// Hands what a launch asks for to the instance that runs already: the
// feedback or settings window, a URL, or (a plain launch) its main window. A
// launch at login asks for nothing.
void forwardLaunch(const QDBusConnection& bus, const command_line::Launch& launch);

}  // namespace lumelo
