/*
 * Builds a titled slider whose header pairs a symbol title with a cross-fading value label, above
 * an integer QSlider whose 0…kSteps positions map linearly onto the caller's double range. A move
 * by the user reaches the caller only through onChange, with the position converted by valueAt.
 * setValue moves the knob with signals blocked, so a value the caller sets never calls onChange
 * back. value_ keeps the caller's value as given, while the knob shows it clamped to the range.
 */
#include "ui/controls/LabeledSlider.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/controls/CrossFadeLabel.h"
#include "ui/controls/Paint.h"
#include "ui/controls/SymbolLabel.h"

namespace lumelo {

namespace {
// Positions 0 to 1000 span the whole range, so a range of 0…1 moves in steps of 0.001.
constexpr int kSteps = 1000;

// The track in ink, filled with it up to the knob; a white knob.
QString sliderStyle() {
    // %1 is the faint track and the part right of the knob, %2 the filled part left of it, %3 the
    // focus ring; the ink is read once, when the sheet is built.
    return QStringLiteral(R"(
QSlider { min-height: 16px; }
QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }
QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }
QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: %1; }
QSlider::handle:horizontal { width: 14px; height: 14px; margin: -5px 0; border-radius: 7px;
                             background: white; border: 1px solid rgba(0,0,0,0.3); }
QSlider::handle:horizontal:focus { width: 11px; height: 11px; border: 2px solid %3; }
)")
        .arg(paint::css(paint::ink(0.18)), paint::css(paint::ink(0.85)),
             paint::css(paint::focusRing()));
}
}  // namespace

LabeledSlider::LabeledSlider(const QString& title, const QString& symbol,
                             std::pair<double, double> range, std::function<QString(double)> format,
                             std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), range_(range), format_(std::move(format)), onChange_(std::move(onChange)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    title_ =
        new SymbolLabel(symbol, title, paint::font(12, QFont::DemiBold), paint::secondary(), this);
    row->addWidget(title_);
    row->addStretch(1);
    // The value changes with a quick cross-fade, as a counter would.
    valueLabel_ = new CrossFadeLabel(paint::font(12, QFont::DemiBold, paint::FontDesign::rounded),
                                     paint::primary(), this);
    valueLabel_->setAlignment(Qt::AlignRight);
    valueLabel_->setDuration(120);
    row->addWidget(valueLabel_);
    column->addLayout(row);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, kSteps);
    slider_->setStyleSheet(sliderStyle());
    slider_->setAccessibleName(title);
    column->addWidget(slider_);
    // With no onChange_ a move changes only the knob; the label changes only through setValue.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (onChange_) {
            onChange_(valueAt(position));
        }
    });
    // format_ is called here unconditionally, so it must be set.
    setValue(range_.first);
}

double LabeledSlider::valueAt(int position) const {
    // The double range is multiplied before dividing, so there is no integer division: range
    // {0,100}, position 250 gives 0 + 100 * 250 / 1000 = 25.
    return range_.first + (range_.second - range_.first) * position / kSteps;
}

void LabeledSlider::setValue(double value) {
    value_ = value;
    // For range {10,30}, value 25 gives (25 - 10) / 20 = 0.75, position 750; value 40 clamps to 30
    // and gives position 1000.
    const double t = (std::clamp(value, range_.first, range_.second) - range_.first) /
                     (range_.second - range_.first);
    {
        // Without the blocker, valueChanged would call onChange with the rounded position's value.
        QSignalBlocker quiet(slider_);
        slider_->setValue(int(std::lround(t * kSteps)));
    }
    // The label shows the unclamped value, as the caller gave it.
    valueLabel_->setText(format_(value));
    // Screen readers read the same formatted value that the label shows.
    slider_->setAccessibleDescription(valueLabel_->text());
}

QString LabeledSlider::valueText() const {
    return valueLabel_->text();
}
QString LabeledSlider::title() const {
    return title_->text();
}

void LabeledSlider::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled slider is drawn whole at 0.4 opacity.
        if (isEnabled()) {
            // Setting a null effect removes the dimming; Qt deletes the effect it replaces.
            setGraphicsEffect(nullptr);
        } else {
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.4);
            setGraphicsEffect(dim);
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace lumelo
