#include "ui/controls/PowerToggle.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

#include "ui/adapters/EngineBridge.h"
#include "ui/controls/CrossFadeLabel.h"
#include "ui/controls/Paint.h"

namespace lumelo {

Switch::Switch(Size size, QWidget* parent) : QAbstractButton(parent), size_(size) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_.setDuration(180);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        knob_ = v.toDouble();
        update();
    });
    connect(&slide_, &QVariantAnimation::finished, this, &Switch::knobSettled);
}

QSize Switch::sizeHint() const {
    return size_ == Size::large ? QSize(42, 24) : QSize(32, 18);
}

void Switch::syncKnob() {
    slide_.stop();
    knob_ = isChecked() ? 1 : 0;
    update();
}

void Switch::checkStateSet() {
    slideToState();
}

void Switch::slideToState() {
    if (!isVisible()) {
        syncKnob();
        return;
    }
    const double target = isChecked() ? 1.0 : 0.0;
    const bool heading =
        slide_.state() == QAbstractAnimation::Running && slide_.endValue().toDouble() == target;
    if (heading || (slide_.state() != QAbstractAnimation::Running && knob_ == target)) {
        return;
    }
    slide_.stop();
    slide_.setStartValue(knob_);
    slide_.setEndValue(target);
    slide_.start();
}

void Switch::nextCheckState() {
    // The owner flips the engine; the engine's answer sets the state. An
    // answer given at once arrives inside the button's click handling, where
    // setChecked does not call checkStateSet, so the knob follows it here.
    emit toggled(!isChecked());
    slideToState();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = track.height() / 2;
    // Off: a faint track; on: tinted with ink at 0.85.
    p.setPen(Qt::NoPen);
    p.setBrush(paint::ink(0.16 + (0.85 - 0.16) * knob_));
    p.drawRoundedRect(track, r, r);
    const double inset = 2;
    const double d = track.height() - 2 * inset;
    const double x = track.left() + inset + (track.width() - 2 * inset - d) * knob_;
    const QRectF knob(x, track.top() + inset, d, d);
    p.setBrush(paint::rgb(0, 0, 0, 0.25));
    p.drawEllipse(knob.translated(0, 0.6));
    // A white knob off; on, a dark knob on the white track, or a white one
    // on the dark track of the light scheme.
    const double shade = paint::scheme() == paint::Scheme::dark ? 1 - 0.82 * knob_ : 1.0;
    p.setBrush(paint::rgb(shade, shade, shade + 0.02 * knob_));
    p.drawEllipse(knob);
    if (hasFocus() && focusRing_) {
        paint::drawFocusRing(p, track.adjusted(-0.5, -0.5, 0.5, 0.5), r + 0.5);
    }
}

PowerToggle::PowerToggle(EngineBridge& engine, Switch::Size size, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    label_ = new CrossFadeLabel(paint::font(12, QFont::DemiBold), paint::secondary(), this);
    label_->setAlignment(Qt::AlignRight);
    label_->setDuration(150);
    switch_ = new Switch(size, this);
    switch_->setAccessibleName(QStringLiteral("Logo light"));
    row->addWidget(label_);
    row->addWidget(switch_);
    connect(switch_, &Switch::toggled, this, [this](bool on) {
        if (on != engine_.engine().isOn()) {
            engine_.engine().setOn(on);
        }
    });
    connect(&engine_, &EngineBridge::isOnChanged, this, &PowerToggle::sync);
    sync();
    switch_->syncKnob();
}

QString PowerToggle::label() const {
    return label_->text();
}

void PowerToggle::sync() {
    const bool on = engine_.engine().isOn();
    label_->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
    QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
}

void Switch::focusInEvent(QFocusEvent* event) {
    focusRing_ = paint::showsFocusRing(event->reason());
    QAbstractButton::focusInEvent(event);
}

void Switch::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace lumelo
