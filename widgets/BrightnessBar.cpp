/*
 * Builds the brightness bar from five child step buttons laid side by side, plus one sun overlay,
 * all painting from the bar's cached lit count. setState recomputes that count from a GlowState
 * and repaints the children only when it changes. resizeEvent splits the width among the steps and
 * gives the sun the first step's share. Each step paints only its own slice of a capsule spanning
 * the whole bar, so the rounded ends appear only on the outer steps. Clicking a step reports its
 * percentage through onStep.
 */
#include "BrightnessBar.h"

#include <QPainter>

#include "WidgetButtons.h"
#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"

namespace lumelo {

// One step: a rectangle filling its share of the bar, clipped to the bar's
// capsule.
class BrightnessBar::Step : public QAbstractButton {
  public:
    Step(int index, BrightnessBar& bar) : QAbstractButton(&bar), index_(index), bar_(bar) {
        const int percent = glow_state::brightnessSteps[index];
        setAccessibleName(QStringLiteral("%1% brightness").arg(percent));
        setFocusPolicy(Qt::NoFocus);
        // The percent is captured by value at construction, but onStep is read on each click, so
        // it may be set or replaced after the bar is built; while it is unset, a click does
        // nothing.
        connect(this, &QAbstractButton::clicked, this, [this, percent] {
            if (bar_.onStep) {
                bar_.onStep(percent);
            }
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The capsule is built in this step's own coordinates: offsetting by -x(), -y() places the
        // bar's full rectangle so that only this step's slice of it shows. Example: a step at x=80
        // sees the capsule start at -80.
        const QRectF whole(QPointF(-x(), -y()), QSizeF(bar_.size()));
        QPainterPath capsule = paint::continuousRect(whole, whole.height() / 2);
        p.setClipPath(capsule);
        const int lit = bar_.litStepCount();
        p.fillRect(rect(), index_ < lit ? paint::white(1) : paint::white(0.16));
        // The one-pixel dark line at the left edge goes only on steps after the first unlit one,
        // so the lit run never gets a divider at its end. With lit 2, indices 3 and 4 get a
        // divider and index 2 does not.
        if (index_ > lit) {
            p.fillRect(QRectF(0, 0, 1, height()), paint::rgb(0, 0, 0, 0.35));
        }
    }

  private:
    int index_;
    BrightnessBar& bar_;
};

// The sun over the leading end; clicks go through to the step below.
class BrightnessBar::Sun : public QWidget {
  public:
    explicit Sun(BrightnessBar& bar) : QWidget(&bar), bar_(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The symbol is light while no step is lit and dark otherwise, so it contrasts with the
        // first step's fill beneath it.
        const QColor color =
            bar_.litStepCount() == 0 ? paint::white(0.7) : paint::rgb(0, 0, 0, 0.7);
        const int side = symbolPixels(12);
        p.drawPixmap(
            QPoint(9, (height() - side) / 2),
            symbols::pixmap(QStringLiteral("sun.max.fill"), color, side, devicePixelRatioF()));
    }

  private:
    BrightnessBar& bar_;
};

BrightnessBar::BrightnessBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Brightness"));
    for (int i = 0; i < int(steps_.size()); ++i) {
        // The steps are created before the sun, so the sun is the later sibling and is stacked
        // above the first step.
        steps_[i] = new Step(i, *this);
    }
    sun_ = new Sun(*this);
    setFixedHeight(barHeight);
}

void BrightnessBar::setState(const GlowState& state) {
    const int lit = glow_state::litStepCount(state);
    // An unchanged lit count looks identical, so the repaints are skipped.
    if (lit == lit_) {
        return;
    }
    lit_ = lit;
    for (auto* step : steps_) {
        step->update();
    }
    sun_->update();
}

void BrightnessBar::resizeEvent(QResizeEvent*) {
    // Equal shares; the rounding goes to the trailing steps.
    const int count = int(steps_.size());
    for (int i = 0; i < count; ++i) {
        // Computing each edge by integer division keeps the steps gapless and puts the last right
        // edge exactly at width(). Example: width 102 with 5 steps gives edges 0, 20, 40, 61, 81,
        // 102, so the widths are 20, 20, 21, 20, 21.
        const int left = width() * i / count;
        const int right = width() * (i + 1) / count;
        steps_[i]->setGeometry(left, 0, right - left, barHeight);
    }
    // This equals the first step's box, since that step runs from 0 to width()/count.
    sun_->setGeometry(0, 0, width() / count, barHeight);
}

}  // namespace lumelo
