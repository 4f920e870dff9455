/*
 * Builds the main window's content and keeps it in step with the glow engine. LevelReadout polls
 * the engine on its own timer while shown, and MainView also ticks it on every engine change.
 * MainView builds the lid column and the scrolling control panel once. sync then shows, hides and
 * enables panel rows from the engine's state each time EngineBridge::changed fires. The lid column
 * is placed by hand in layoutColumn on every resize, and paintEvent draws a cached gradient and
 * the panel's backdrop behind the child widgets.
 */
#include "ui/windows/MainView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "ui/adapters/EngineBridge.h"
#include "ui/controls/EffectPicker.h"
#include "ui/controls/HardwareBadge.h"
#include "ui/controls/LabeledSlider.h"
#include "ui/controls/OpenSettingsButton.h"
#include "ui/controls/Paint.h"
#include "ui/controls/PowerToggle.h"
#include "ui/controls/SymbolLabel.h"
#include "ui/controls/Symbols.h"
#include "ui/controls/TextLine.h"
#include "ui/lid/AmbientGlow.h"
#include "ui/lid/FinishSwatch.h"
#include "ui/lid/LidStage.h"
#include "ui/windows/AgentsPanel.h"
#include "ui/windows/MusicPanel.h"

namespace lumelo {

namespace {

// kPanel is the panel's width and kPanelInset its gap at the top, bottom and right; at 800 wide
// the lid column gets 800 − 340 − 20 = 440.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kMinWidth = 620, kMinHeight = 400;
constexpr int kPanel = 340, kPanelInset = 20;
// The largest lid width; layoutColumn only ever shrinks the lid from here.
constexpr double kLidWidth = 340;
// The readout redraws at most 15 times a second.
constexpr int kReadoutIntervalMs = 67;

// Rounds to the nearest whole percent, e.g. 0.456 → "46%"; also the brightness slider's value
// text.
QString percent(double value) {
    return QString::number(std::lround(value * 100)) + "%";
}

}  // namespace

// "Off" wins over any effect. Only the agents effect looks at activity, and effects with no case
// of their own get their title plus " is playing".
QString statusLine(bool isOn, GlowEffect effect, AgentActivity activity) {
    if (!isOn) {
        return QStringLiteral("Logo off");
    }
    switch (effect) {
        case GlowEffect::steady:
            return QStringLiteral("Glowing steadily");
        case GlowEffect::music:
            return QStringLiteral("Moving to the music");
        case GlowEffect::agents:
            switch (activity) {
                case AgentActivity::working:
                    return QStringLiteral("Your agents are working");
                case AgentActivity::needsYou:
                    return QStringLiteral("An agent needs you");
                case AgentActivity::idle:
                    // Idle, like any activity not listed, leaves the inner switch and gets the
                    // waiting line.
                    break;
            }
            return QStringLiteral("Waiting for your agents");
        default:
            break;
    }
    return paint::qs(glow_effect::title(effect)) + QStringLiteral(" is playing");
}

LevelReadout::LevelReadout(EngineBridge& engine, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    level_ = new TextLine(paint::font(34, QFont::Bold, paint::FontDesign::rounded),
                          paint::primary(), this);
    status_ = new TextLine(paint::font(12, QFont::Medium), paint::secondary(), this);
    // The minimum heights are taken before any text is set, so neither row's height can drop below
    // that whatever the text later is.
    level_->setMinimumHeight(level_->sizeHint().height());
    status_->setMinimumHeight(status_->sizeHint().height());
    column->addWidget(level_);
    column->addWidget(status_);
    // Only the interval is set here; showEvent starts the timer and hideEvent stops it.
    timer_.setInterval(kReadoutIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &LevelReadout::tick);
    // Fills both lines now, so levelText and statusText hold real values from construction on,
    // even before the readout is shown.
    tick();
}

QString LevelReadout::levelText() const {
    return level_->text();
}
QString LevelReadout::statusText() const {
    return status_->text();
}

void LevelReadout::tick() {
    const GlowEngine& e = engine_.engine();
    // Clamped so the readout stays within 0%–100% whatever liveLevel returns.
    const QString level = percent(std::clamp(e.liveLevel(), 0.0, 1.0));
    // Text is set only on change, so an unchanged reading at 15 ticks a second leaves the labels
    // alone.
    if (level != level_->text()) {
        level_->setText(level);
    }
    const QString status = statusLine(e.isOn(), e.effect(), e.agentActivity());
    if (status != status_->text()) {
        status_->setText(status);
    }
}

void MainView::setSaveProblem(const QString& problem) {
    saveProblem_->setText(problem);
    // An empty problem hides the label again.
    saveProblem_->setVisible(!problem.isEmpty());
}

void LevelReadout::showEvent(QShowEvent* event) {
    // Ticks before starting the timer so the first frame shown is current, not up to 67 ms old.
    tick();
    timer_.start();
    QWidget::showEvent(event);
}

void LevelReadout::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

// Order matters: every widget exists before sync touches them, and layoutColumn runs last because
// it reads the readout's and swatch row's size hints.
MainView::MainView(EngineBridge& engine, FinishSetting& finish, AgentsFeed& agents,
                   OpenSettings openSettings, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    setMinimumSize(kMinWidth, kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
    GlowEngine& e = engine.engine();
    // The lambda holds the engine by reference, so the engine must outlive the AmbientGlow and
    // LidStage that keep it.
    auto level = [&e] { return e.liveLevel(); };

    // Lid column.
    ambient_ = new AmbientGlow(level, this);
    stage_ = new LidStage(*this, level, finish, kLidWidth, LidStage::Backdrop::plain, this);
    readout_ = new LevelReadout(engine, this);
    swatchRow_ = new QWidget(this);
    auto* swatches = new QHBoxLayout(swatchRow_);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(10);
    // One swatch per finish, kept in swatches_ in the same order as the row.
    for (LidFinish f : lid_finish::allCases) {
        auto* swatch = new FinishSwatch(f, finish, swatchRow_);
        swatches->addWidget(swatch);
        swatches_.push_back(swatch);
    }

    // Control panel: its backdrop is drawn here, its rows scroll inside it
    // when the window is too short for them.
    panel_ = new QWidget(this);
    auto* frame = new QVBoxLayout(panel_);
    frame->setContentsMargins(0, 0, 0, 0);
    // The panel itself has no place in a layout; layoutColumn sets its geometry to panelRect().
    auto* scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    frame->addWidget(scroll);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    scroll->setWidget(rows);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(22);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(paint::label(QStringLiteral("Lumelo"),
                                   paint::font(26, QFont::Bold, paint::FontDesign::rounded),
                                   paint::primary(), rows));
    badge_ = new HardwareBadge(e.driver().isHardware(), rows);
    titles->addWidget(badge_, 0, Qt::AlignLeft);
    header->addLayout(titles);
    header->addStretch(1);
    auto* gear = new OpenSettingsButton(std::move(openSettings), std::nullopt, rows);
    gear->setIcon(symbols::icon(QStringLiteral("gearshape"), paint::secondary()));
    gear->setIconSize(QSize(16, 16));
    gear->setFlat(true);
    gear->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
    gear->setToolTip(QStringLiteral("Settings"));
    gear->setAccessibleName(QStringLiteral("Settings"));
    header->addWidget(gear, 0, Qt::AlignTop);
    header->addSpacing(6);
    power_ = new PowerToggle(engine, Switch::Size::large, rows);
    header->addWidget(power_, 0, Qt::AlignTop);
    column->addLayout(header);

    // The range starts at 0.05, so the slider cannot turn the light fully dark; brightness off is
    // the power toggle's job.
    brightness_ = new LabeledSlider(
        QStringLiteral("Brightness"), QStringLiteral("sun.max"), {0.05, 1.0}, percent,
        [&e](double v) { e.setBrightness(v); }, rows);
    column->addWidget(brightness_);

    auto* effects = new QVBoxLayout;
    effects->setSpacing(10);
    effects->addWidget(new SymbolLabel(QStringLiteral("sparkles"), QStringLiteral("Effect"),
                                       paint::font(12, QFont::DemiBold), paint::secondary(), rows));
    picker_ = new EffectPicker(engine, TileForm::full, rows);
    effects->addWidget(picker_);
    column->addLayout(effects);

    agentsPanel_ = new AgentsPanel(agents, rows);
    music_ = new MusicPanel(rows);
    // One decimal with a times sign, e.g. 1.5 → "1.5×".
    speed_ = new LabeledSlider(
        QStringLiteral("Speed"), QStringLiteral("speedometer"), {0.5, 2.0},
        [](double v) { return QString::asprintf("%.1f×", v); }, [&e](double v) { e.setSpeed(v); },
        rows);
    column->addWidget(agentsPanel_);
    column->addWidget(music_);
    column->addWidget(speed_);

    saveProblem_ = paint::label({}, paint::font(10), paint::red(), rows);
    saveProblem_->setWordWrap(true);
    saveProblem_->setVisible(false);
    column->addWidget(saveProblem_);

    notice_ = paint::label(
        QStringLiteral("This laptop has no logo light that Lumelo can reach, so you're "
                       "seeing a simulated one. On a laptop with a logo LED, Lumelo "
                       "controls the real thing."),
        paint::font(10), paint::tertiary(), rows);
    notice_->setWordWrap(true);
    column->addWidget(notice_);
    column->addStretch(1);

    // sync runs on every engine change, and once now to set the initial rows.
    connect(&engine_, &EngineBridge::changed, this, &MainView::sync);
    sync();
    // True here only when the engine already started in the music effect.
    if (musicShown_) {
        // Nobody can hear a signal sent from the constructor: say it once
        // the event loop runs.
        QMetaObject::invokeMethod(this, &MainView::musicShown, Qt::QueuedConnection);
    }
    layoutColumn();
}

// Exactly one of the agents panel, the music panel and the speed slider is visible, chosen by
// effect; the speed slider is also disabled for effects that ignore speed. musicShown fires once
// per entry into the music effect: leaving it clears the flag, so coming back fires again.
void MainView::sync() {
    const GlowEngine& e = engine_.engine();
    brightness_->setValue(e.brightness());
    speed_->setValue(e.speed());
    const GlowEffect effect = e.effect();
    agentsPanel_->setVisible(effect == GlowEffect::agents);
    music_->setVisible(effect == GlowEffect::music);
    speed_->setVisible(effect != GlowEffect::agents && effect != GlowEffect::music);
    speed_->setEnabled(glow_effect::usesSpeed(effect));
    const bool hardware = e.driver().isHardware();
    badge_->setHardware(hardware);
    notice_->setVisible(!hardware);
    if (effect == GlowEffect::music && !musicShown_) {
        musicShown_ = true;
        emit musicShown();
    } else if (effect != GlowEffect::music) {
        musicShown_ = false;
    }
    // Updates the readout at once rather than waiting up to one timer interval.
    readout_->tick();
}

QSize MainView::sizeHint() const {
    return {kWidth, kHeight};
}

int MainView::columnWidth() const {
    return width() - kPanel - kPanelInset;
}

QRect MainView::panelRect() const {
    return QRect(columnWidth(), kPanelInset, kPanel, height() - 2 * kPanelInset);
}

// Worked example at 800 × 600, taking a readout 60 and swatches 30 tall: others = 60 + 30 + 112 +
// 24 = 226. The lid width is min(340, 440 − 56, (600 − 226) × 1.44) = 340, then lidH = ceil(340 /
// 1.44) = 237. flex = (600 − 237 − 226) / 2 = 68. The lid never goes below 120 wide, even when the
// window is shorter than that needs.
void MainView::layoutColumn() {
    // A vertical stack with spacing 28: space, lid, readout, space, swatches,
    // then 24 of padding; the two spaces share what is left.
    // A window smaller than 800 × 600 gets a smaller lid.
    constexpr int spacing = 28, bottom = 24;
    const int column = columnWidth();
    const int readoutH = readout_->sizeHint().height();
    const int swatchH = swatchRow_->sizeHint().height();
    const int others = readoutH + swatchH + 4 * spacing + bottom;
    const double lidWidth =
        std::max(120.0, std::min({kLidWidth, column - 2.0 * spacing, (height() - others) * 1.44}));
    stage_->setLidWidth(lidWidth);
    const int lidH = int(std::ceil(lidWidth / 1.44));
    // Clamped at zero so a short window pushes the lid no higher than one spacing from the top.
    const int flex = std::max(0, (height() - lidH - others) / 2);
    ambient_->setGeometry(0, 0, column, height());
    int y = flex + spacing;
    stage_->setGeometry(int((column - lidWidth) / 2), y, int(lidWidth), lidH);
    y += lidH + spacing;
    readout_->setGeometry(0, y, column, readoutH);
    const QSize swatchSize = swatchRow_->sizeHint();
    // The swatch row is pinned to the bottom padding and centred, independent of flex.
    swatchRow_->setGeometry((column - swatchSize.width()) / 2, height() - bottom - swatchH,
                            swatchSize.width(), swatchH);
    panel_->setGeometry(panelRect());
}

void MainView::resizeEvent(QResizeEvent* event) {
    layoutColumn();
    QWidget::resizeEvent(event);
}

void MainView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The live views above repaint parts of this every frame: the background
    // is one cached image, a plain copy.
    const double dpr = devicePixelRatioF();
    // Rebuilt only when the size in device pixels changes, e.g. 800 × 600 at ratio 2 needs a 1600
    // × 1200 image.
    if (background_.size() != size() * dpr) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        QPainter b(&image);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, paint::windowTop());
        gradient.setColorAt(1, paint::windowBottom());
        b.fillRect(rect(), gradient);
        b.end();
        background_ = QPixmap::fromImage(image);
    }
    // Copies only the dirty rectangles, each mapped to the cached image's device pixels.
    for (const QRect& r : event->region()) {
        p.drawPixmap(r, background_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }

    // The panel's backdrop, when the repaint reaches it.
    const QRectF panel(panelRect());
    const int column = columnWidth();
    // Frames that repaint only the lid column skip the whole backdrop.
    if (!event->region().intersects(QRect(column, 0, width() - column, height()))) {
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = paint::continuousRect(panel, 26);
    // The shadow image is rebuilt only when the panel's rectangle changes, which in practice is on
    // resize.
    if (panelShadowFor_ != panel) {
        // A shadow takes the alpha of what casts it, and the panel's fill is
        // nearly clear, so its shadow is a faint darkening.
        panelShadow_ = paint::glowImage(shape.translated(0, 10), paint::rgb(0, 0, 0, 0.4 * 0.055),
                                        30, dpr, &panelShadowOrigin_);
        panelShadowFor_ = panel;
    }
    // The shadow stays on the panel's side: the lid column repaints every frame.
    p.save();
    p.setClipRect(QRect(column, 0, width() - column, height()), Qt::IntersectClip);
    p.drawImage(panelShadowOrigin_, panelShadow_);
    p.restore();
    QLinearGradient fill(panel.topLeft(), panel.bottomLeft());
    const bool dark = paint::scheme() == paint::Scheme::dark;
    // Dark scheme: a faint white wash; light scheme: a mostly opaque white, both fading downward.
    fill.setColorAt(0, dark ? paint::white(0.075) : paint::white(0.75));
    fill.setColorAt(1, dark ? paint::white(0.035) : paint::white(0.55));
    p.fillPath(shape, fill);
    QLinearGradient border(panel.topLeft(), panel.bottomLeft());
    border.setColorAt(0, dark ? paint::white(0.18) : paint::rgb(0, 0, 0, 0.1));
    border.setColorAt(1, dark ? paint::white(0.04) : paint::rgb(0, 0, 0, 0.05));
    p.setPen(QPen(QBrush(border), 1));
    // Inset by half a pixel with radius 25.5 so the 1-pixel stroke lies on whole pixels and
    // follows the 26-radius fill's edge.
    p.drawPath(paint::continuousRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 25.5));
}

}  // namespace lumelo
