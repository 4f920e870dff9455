/*
 * Keeps a LiveLidView that is a child of host, not of the stage. It is placed over the stage's
 * centre whenever the stage moves, resizes or is shown, and is hidden with it. The stage itself
 * holds only the optional ambient glow. Margins around the lid scale with its width.
 */
#include "ui/lid/LidStage.h"

#include <cmath>

#include "ui/lid/AmbientGlow.h"
#include "ui/lid/LiveLidView.h"

namespace lumelo {

LidStage::LidStage(QWidget& host, std::function<double()> level, FinishSetting& finish,
                   double lidWidth, Backdrop backdrop, QWidget* parent)
    : QWidget(parent), host_(host), lidWidth_(lidWidth) {
    if (backdrop == Backdrop::ambientGlow) {
        glow_ = new AmbientGlow(level, this);
    }
    // Parenting to host lets the lid draw beyond the stage's bounds. It ignores the mouse so
    // clicks reach the widgets under it.
    lid_ = new LiveLidView(level, &host);
    lid_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setLidWidth(lidWidth);
    lid_->setFinish(finish.value());
    connect(&finish, &FinishSetting::changed, lid_, &LidView::setFinish);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LidStage::setLidWidth(double lidWidth) {
    lidWidth_ = lidWidth;
    // Room for the lid's shadow and glow around it.
    const int margin = int(std::ceil(0.11 * lidWidth)) + 4;
    lid_->setContentsMargins(margin, margin, margin, margin);
    place();
}

void LidStage::place() {
    if (glow_) {
        glow_->setGeometry(rect());
    }
    const QMargins m = lid_->contentsMargins();
    // Height follows the 1.44 aspect ratio; a 200-wide lid is about 138.9 high.
    const double h = lidWidth_ / 1.44;
    // mapTo needs host to be an ancestor of the stage.
    const QPoint topLeft = mapTo(&host_, QPoint(0, 0));
    const QPointF centre = QPointF(topLeft) + QPointF(width() / 2.0, height() / 2.0);
    // Rounds the lid's origin, rounds its size up, then grows the rect by the margins on each
    // side.
    lid_->setGeometry(QRect(int(std::lround(centre.x() - lidWidth_ / 2)) - m.left(),
                            int(std::lround(centre.y() - h / 2)) - m.top(),
                            int(std::ceil(lidWidth_)) + m.left() + m.right(),
                            int(std::ceil(h)) + m.top() + m.bottom()));
    // Raising keeps the overlay above siblings on host that were added after it.
    lid_->raise();
}

void LidStage::moveEvent(QMoveEvent* event) {
    place();
    QWidget::moveEvent(event);
}

void LidStage::resizeEvent(QResizeEvent* event) {
    place();
    QWidget::resizeEvent(event);
}

void LidStage::showEvent(QShowEvent* event) {
    place();
    lid_->show();
    QWidget::showEvent(event);
}

void LidStage::hideEvent(QHideEvent* event) {
    lid_->hide();
    QWidget::hideEvent(event);
}

}  // namespace lumelo
