/*
 * Wraps a QSystemTrayIcon that mirrors the light. Activation is routed by reason: a middle click
 * toggles the light, a context click defers to an attached menu, and other clicks call openPanel
 * with the icon's centre or the cursor position. sync() picks an icon name from the attention
 * lines and the on state, and rebuilds the icon only when that name changes. The tooltip is
 * rebuilt from the attention lines and the problem text whenever either is set. Wheel scrolling
 * moves brightness in 5% steps through scrolledPercent.
 */
#include "ui/windows/TrayIcon.h"

#include <QCursor>
#include <QPainter>
#include <QSystemTrayIcon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/adapters/EngineBridge.h"
#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"
#include "ui/lid/GlowMark.h"

namespace lumelo {

namespace {

// Renders the glow mark at six sizes into one QIcon so the tray can choose the closest. Each copy
// is inset by 8% per side, 1.28 px at 16.
QIcon markIcon(const QColor& color) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double inset = size * 0.08;
        p.fillPath(glowMark(QRectF(inset, inset, size - 2 * inset, size - 2 * inset)), color);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

TrayIcon::TrayIcon(EngineBridge& engine, std::function<void(QPoint, QRect)> openPanel,
                   QObject* parent)
    : QObject(parent),
      engine_(engine),
      openPanel_(std::move(openPanel)),
      icon_(new QSystemTrayIcon(this)) {
    icon_->setToolTip(QStringLiteral("Lumelo"));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::MiddleClick) {
                    // The tray habit: a middle click switches the light without the panel.
                    GlowEngine& light = engine_.engine();
                    light.setOn(!light.isOn().get());
                    return;
                }
                if (reason == QSystemTrayIcon::Context && icon_->contextMenu()) {
                    return;  // the tray shows the menu
                }
                const QRect area = icon_->geometry();
                // When the tray reports no valid geometry, the cursor position stands in as the
                // anchor.
                const QPoint anchor = area.isValid() ? area.center() : QCursor::pos();
                if (openPanel_) {
                    openPanel_(anchor, area);
                }
            });
    connect(&engine_, &EngineBridge::isOnChanged, this, &TrayIcon::sync);
    sync();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setProblem(const QString& problem) {
    problem_ = problem;
    syncToolTip();
}

void TrayIcon::setAttention(const QStringList& lines) {
    attention_ = lines;
    syncToolTip();
    sync();
}

void TrayIcon::syncToolTip() {
    // Attention lines replace the plain title, and a problem is appended as the last line.
    QStringList lines = attention_.isEmpty() ? QStringList{QStringLiteral("Lumelo")} : attention_;
    if (!problem_.isEmpty()) {
        lines << problem_;
    }
    icon_->setToolTip(lines.join(QLatin1Char('\n')));
}

QString TrayIcon::toolTip() const {
    return icon_->toolTip();
}

int TrayIcon::scrolledPercent(double brightness, int delta) {
    constexpr int kStep = 5;
    // One wheel notch is 120. Smaller deltas count as a single step in their direction, and larger
    // ones truncate, so 200 gives 1.
    const int notches = std::abs(delta) >= 120 ? delta / 120 : (delta > 0) - (delta < 0);
    const int onGrid = int(std::lround(brightness * 100 / kStep)) * kStep;
    // Snaps to the 5% grid and then steps, clamped to 5..100. For brightness 0.37 and delta 240:
    // lround(7.4) * 5 = 35, plus 2 * 5, gives 45.
    return std::clamp(onGrid + notches * kStep, kStep, 100);
}

void TrayIcon::scroll(int delta, Qt::Orientation orientation) {
    // Horizontal scrolling and zero deltas leave brightness unchanged.
    if (orientation != Qt::Vertical || delta == 0) {
        return;
    }
    GlowEngine& light = engine_.engine();
    light.perform(GlowCommand::brightness(scrolledPercent(light.brightness().get(), delta)));
}

bool TrayIcon::hostAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

void TrayIcon::setPresent(bool present) {
    icon_->setVisible(present);
}
bool TrayIcon::isPresent() const {
    return icon_->isVisible();
}

void TrayIcon::registerAgain() {
    // Hiding and showing again makes the icon register anew. A hidden icon is left hidden.
    if (icon_->isVisible()) {
        icon_->hide();
        icon_->show();
    }
}

void TrayIcon::sync() {
    const bool on = engine_.engine().isOn();
    // Attention takes precedence over the on/off state when choosing the icon.
    const QString name = !attention_.isEmpty() ? QStringLiteral("attention")
                         : on                  ? QStringLiteral("mark")
                                               : QStringLiteral("moon.zzz");
    // Skips rebuilding the pixmaps when the state has not changed the chosen name.
    if (name == iconName_) {
        return;
    }
    iconName_ = name;
    const QColor plain = paint::rgb(0.92, 0.92, 0.94);
    // Waiting agents show in the orange of the agents panel's dot.
    icon_->setIcon(!attention_.isEmpty() ? markIcon(paint::orange())
                   : on                  ? markIcon(plain)
                                         : symbols::icon(name, plain));
}

}  // namespace lumelo
