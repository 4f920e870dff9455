#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace lumelo {

class EngineBridge;

// The tray presence: the mark while the light is on, "moon.zzz" while it is
// off; a click asks for the panel at the icon (or at the pointer when the
// tray does not tell where the icon is); a middle click toggles the light.
class TrayIcon : public QObject {
    Q_OBJECT
  public:
    TrayIcon(EngineBridge& engine, std::function<void(QPoint anchor, QRect iconArea)> openPanel,
             QObject* parent = nullptr);
    ~TrayIcon() override;

    static bool hostAvailable();

    // The menu a right click opens instead of the panel; not owned.
    void setMenu(QMenu* menu);

    void setPresent(bool present);
    bool isPresent() const;
    // Registers a present icon again, with a tray that took over from another.
    void registerAgain();
    // Agents waiting for the user, a line each ("Claude Code needs you —
    // ~/src/app"): the icon asks for attention and the tooltip names them.
    // Empty: nobody waits.
    void setAttention(const QStringList& lines);
    // The icon's current picture: "mark", "moon.zzz" or, while agents wait,
    // "attention".
    QString iconName() const { return iconName_; }
    // A problem the user must know of (settings that are not being saved)
    // goes into the tooltip; empty: just "Lumelo".
    void setProblem(const QString& problem);
    QString toolTip() const;

    // A scroll on the icon: up brightens the light by 5 %, down dims it, on
    // the 5 % grid and within 5...100 %. `delta` is in wheel units (120 a
    // notch) or, as some trays send it, one per notch; sideways scrolls do
    // nothing.
    void scroll(int delta, Qt::Orientation orientation);
    // The brightness in percent that such a scroll leads to from `brightness` (0...1).
    static int scrolledPercent(double brightness, int delta);

  private:
    void sync();
    void syncToolTip();

    EngineBridge& engine_;
    std::function<void(QPoint, QRect)> openPanel_;
    QSystemTrayIcon* icon_;
    QString iconName_;
    QStringList attention_;
    QString problem_;
};

}  // namespace lumelo
