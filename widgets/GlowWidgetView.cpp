/*
 * Lays out and paints the desktop widget from one GlowState. The constructor creates the power
 * button, the brightness bar and, for the medium family only, one EffectCell per effect, and wires
 * each of them to send a GlowCommand through onCommand. It then computes the fixed rectangles once
 * with layOut and pushes the state into the children with sync. setState repeats sync and repaints
 * only when the state changes. paintEvent draws the background, the mark and the two elided text
 * lines itself; the children paint themselves.
 */
#include "GlowWidgetView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "BrightnessBar.h"
#include "WidgetButtons.h"
#include "ui/controls/Paint.h"
#include "ui/lid/GlowMark.h"

namespace lumelo {

namespace {

constexpr double padding = 16;
constexpr double columnSpacing = 14;
constexpr double gridSpacing = 6;
constexpr double markSide = 26;
constexpr double subtitleGap = 8;
// The effects' tiles fill two rows.
constexpr int gridRows = 2;
// Ceiling division of the effect count by the row count, so an odd count leaves one empty slot in
// the last row. Example: eight effects give four columns, and seven would also give four.
constexpr int gridColumns = int(glow_effect::allCases.size() + gridRows - 1) / gridRows;

QFont titleFont() {
    return paint::font(15, QFont::Bold, paint::FontDesign::rounded);
}
QFont subtitleFont() {
    return paint::font(11, QFont::Medium, paint::FontDesign::rounded);
}

}  // namespace

void paintGlowWidgetBackground(QPainter& p, const QPainterPath& path) {
    const QRectF box = path.boundingRect();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, paint::rgb(0.09, 0.09, 0.12));
    gradient.setColorAt(1, paint::rgb(0.02, 0.02, 0.03));
    p.fillPath(path, gradient);
}

QSize GlowWidgetView::sizeOf(WidgetFamily family) {
    // Any family other than medium gets the square size.
    return family == WidgetFamily::medium ? QSize(364, 170) : QSize(170, 170);
}

GlowWidgetView::GlowWidgetView(WidgetFamily family, const GlowState& state, QWidget* parent)
    : QWidget(parent),
      family_(family),
      state_(state),
      power_(new PowerButton(this)),
      bar_(new BrightnessBar(this)) {
    // The fixed size must come before layOut, which reads rect(), so the layout uses the family's
    // size.
    setFixedSize(sizeOf(family));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(power_, &QAbstractButton::clicked, this, [this] { send(GlowCommand::toggle()); });
    bar_->onStep = [this](int percent) {
        // The percent is clamped to 5..100, so a step value outside that range never reaches the
        // command.
        send(GlowCommand::brightness(std::clamp(percent, 5, 100)));
    };
    // In the small family cells_ stays all null, which sync checks before touching a cell.
    if (family == WidgetFamily::medium) {
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const GlowEffect effect = glow_effect::allCases[i];
            cells_[i] = new EffectCell(effect, this);
            connect(cells_[i], &QAbstractButton::clicked, this,
                    [this, effect] { send(GlowCommand::effect(effect)); });
        }
    }
    layOut();
    sync();
}

void GlowWidgetView::setState(const GlowState& state) {
    // An equal state skips both the child updates and the repaint.
    if (state == state_) {
        return;
    }
    state_ = state;
    sync();
    update();
}

void GlowWidgetView::send(const GlowCommand& command) {
    // Without a handler, button clicks are dropped.
    if (onCommand) {
        onCommand(command);
    }
}

void GlowWidgetView::layOut() {
    // Example for the medium size 364x170: the content is 332x138 at (16,16), and each column is
    // (332-14)/2 = 159 wide.
    const QRectF content = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const bool medium = family_ == WidgetFamily::medium;
    const double columnWidth = medium ? (content.width() - columnSpacing) / 2 : content.width();

    markFrame_ = QRectF(content.topLeft(), QSizeF(markSide, markSide));
    const QSize powerSize = power_->sizeHint();
    // The power button is right-aligned to the main column's right edge, at the content's top.
    power_->move(int(content.left() + columnWidth) - powerSize.width(), int(content.top()));

    // The bar sits on the content's bottom edge. The subtitle and then the title are stacked
    // upward from it, each as tall as its font's line height, so the text block stays just above
    // the bar whatever the fonts are.
    const QRectF barRect(content.left(), content.bottom() - BrightnessBar::barHeight, columnWidth,
                         BrightnessBar::barHeight);
    bar_->setGeometry(barRect.toRect());
    const double subtitleHeight = QFontMetricsF(subtitleFont()).height();
    subtitleRect_ = QRectF(content.left(), barRect.top() - subtitleGap - subtitleHeight,
                           columnWidth, subtitleHeight);
    const double titleHeight = QFontMetricsF(titleFont()).height();
    titleRect_ =
        QRectF(content.left(), subtitleRect_.top() - titleHeight, columnWidth, titleHeight);

    if (!medium) {
        return;
    }
    // The tiles fill the column beside the main one.
    const QRectF grid(content.left() + columnWidth + columnSpacing, content.top(),
                      content.width() - columnWidth - columnSpacing, content.height());
    // Cells split the grid after subtracting the gaps. Example for the medium size with eight
    // effects: the grid is 159x138, so each cell is (159-3*6)/4 = 35.25 wide and (138-6)/2 = 66
    // high.
    const double cellWidth = (grid.width() - (gridColumns - 1) * gridSpacing) / gridColumns;
    const double cellHeight = (grid.height() - (gridRows - 1) * gridSpacing) / gridRows;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        // Cells fill row by row; with four columns, index 5 lands in row 1, column 1.
        const int row = int(i) / gridColumns;
        const int column = int(i) % gridColumns;
        const QRectF cell(grid.left() + column * (cellWidth + gridSpacing),
                          grid.top() + row * (cellHeight + gridSpacing), cellWidth, cellHeight);
        cells_[i]->setGeometry(cell.toRect());
    }
}

void GlowWidgetView::sync() {
    power_->setLit(state_.isOn);
    bar_->setState(state_);
    for (auto* cell : cells_) {
        if (cell) {
            // A tile is selected only while the light is on and its effect matches, so turning the
            // light off clears every highlight.
            cell->setSelected(state_.isOn && cell->effect() == state_.effect);
        }
    }
    // Assistive tools get the same title and subtitle text that paintEvent draws.
    setAccessibleName(paint::qs(glow_state::title(state_)));
    setAccessibleDescription(paint::qs(glow_state::subtitle(state_)));
}

void GlowWidgetView::paintMark(QPainter& p) const {
    const QPainterPath mark = glowMark(markFrame_);
    // The glow layers are drawn only while on, before the fill so they sit beneath the mark: a
    // wide tinted halo of radius 16, then a tight white one of radius 6.
    if (state_.isOn) {
        const double dpr = devicePixelRatioF();
        for (const auto& [color, radius] : {std::pair{paint::rgb(0.6, 0.75, 1.0, 0.8), 16.0},
                                            std::pair{paint::white(0.9), 6.0}}) {
            QPointF origin;
            const QImage glow = paint::glowImage(mark, color, radius, dpr, &origin);
            p.drawImage(origin, glow);
        }
    }
    p.fillPath(mark, state_.isOn ? paint::white(1) : paint::white(0.18));
}

void GlowWidgetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With WA_TranslucentBackground set, the corners outside the rounded path stay transparent.
    paintGlowWidgetBackground(p, paint::continuousRect(QRectF(rect()), cornerRadius));
    paintMark(p);

    const QFont title = titleFont();
    p.setFont(title);
    // The widget is dark whatever the windows' scheme.
    p.setPen(paint::white(1.0));
    // Both text lines are elided on the right to their rectangle's width, so long text ends in an
    // ellipsis instead of running past the column.
    p.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(title).elidedText(paint::qs(glow_state::title(state_)), Qt::ElideRight,
                                               titleRect_.width()));
    const QFont subtitle = subtitleFont();
    p.setFont(subtitle);
    p.setPen(paint::white(0.55));
    p.drawText(subtitleRect_, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subtitle).elidedText(paint::qs(glow_state::subtitle(state_)),
                                                  Qt::ElideRight, subtitleRect_.width()));
}

}  // namespace lumelo
