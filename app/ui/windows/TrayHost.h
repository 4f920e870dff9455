#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace lumelo {

// Whether the desktop has a tray to show the icon in, followed for the whole
// session: at login the panel often starts after the programs it hosts, and
// panels restart. Most trays announce themselves by owning the watcher's name
// on the session bus; on X11 an older kind owns the tray selection instead.
class TrayHost : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

    explicit TrayHost(QDBusConnection bus, QObject* parent = nullptr);

    // A tray can show an icon now. Qt decides once, at the first icon or
    // question, whether icons go to the watcher, so until a watcher is seen
    // Qt is only asked where an X11 tray would take the icon instead.
    bool available() const;

  signals:
    // A tray appeared or went away.
    void availabilityChanged();
    // Another program took over the watcher's name: icons register anew.
    void replaced();

  private:
    QDBusServiceWatcher watcher_;
    bool watcherPresent_ = false;
};

}  // namespace lumelo
