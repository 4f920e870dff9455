#include "ui/windows/AppIdentity.h"

#include <QGuiApplication>

namespace lumelo::app_identity {

QString desktopEntry() {
    return QStringLiteral("com.quarnfield.lumelo");
}

QString windowClass() {
    return QStringLiteral("lumelo");
}

void apply() {
    // Qt's X11 windows take their class from the application's name (which
    // otherwise follows the name the program was started by).
    QCoreApplication::setApplicationName(windowClass());
    QGuiApplication::setDesktopFileName(desktopEntry());
}

}  // namespace lumelo::app_identity
