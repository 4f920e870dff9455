/*
 * Builds the fixed-width tray panel as one column: a header with the title, hardware badge and
 * power switch, then the live lid stage, a brightness slider, the compact effect picker, a divider
 * and a row of three text commands. Controls that act on the light get the EngineBridge or the
 * engine directly. The panel itself keeps only the slider and the badge in step, re-reading the
 * engine in sync() whenever the bridge reports a brightness or light change. The commands call the
 * callbacks in Actions, and each one is skipped when its callback is empty.
 */
#include "ui/windows/MenuBarPanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/adapters/EngineBridge.h"
#include "ui/controls/EffectPicker.h"
#include "ui/controls/HardwareBadge.h"
#include "ui/controls/LabeledSlider.h"
#include "ui/controls/OpenSettingsButton.h"
#include "ui/controls/Paint.h"
#include "ui/controls/PowerToggle.h"
#include "ui/lid/LidFinish.h"
#include "ui/lid/LidStage.h"

namespace lumelo {

namespace {

// The panel's fixed width. The lid stage takes this minus the column's 16-pixel margins on both
// sides: 320 - 32 = 288.
constexpr int kWidth = 320;

// A text-only look for the commands: muted white, full white on hover, half-transparent when
// disabled.
const char* kCommandStyle =
    "QPushButton { color: rgba(255,255,255,0.85); background: transparent; border: none;"
    " padding: 2px 0px; }"
    "QPushButton:hover { color: white; }"
    "QPushButton:disabled { color: rgba(255,255,255,0.5); }";

// Styles a button that is already built and returns it, so building and styling fit in one
// expression. It is used both for plain QPushButtons and for the OpenSettingsButton.
QPushButton* command(QPushButton* button, const QString& text) {
    button->setText(text);
    button->setFont(paint::font(12, QFont::Medium));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(paint::schemed(QString::fromLatin1(kCommandStyle)));
    return button;
}

class Divider : public QWidget {
  public:
    // One pixel tall; the layout supplies the width.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        // A hairline separator at 0.4 of its usual strength.
        QPainter(this).fillRect(rect(), paint::ink(0.25 * 0.4));
    }
};

}  // namespace

MenuBarPanel::MenuBarPanel(EngineBridge& engine, FinishSetting& finish, Actions actions,
                           QWidget* parent)
    : QWidget(parent), engine_(engine), actions_(std::move(actions)) {
    setFixedWidth(kWidth);
    GlowEngine& e = engine.engine();
    // The lambda holds the engine by reference, so the stage reads the current level on every call
    // rather than a value fixed here. The engine must therefore outlive the stage.
    auto level = [&e] { return e.liveLevel(); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    // SetFixedSize pins the panel to its layout's size hint, so the height follows the content
    // rather than any outside resizing.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Lumelo"), this);
    title->setFont(paint::font(15, QFont::Bold, paint::FontDesign::rounded));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, paint::primary());
    title->setPalette(palette);
    header->addWidget(title, 0, Qt::AlignVCenter);
    // The badge starts from the driver's current state, and sync() keeps it current afterwards.
    badge_ = new HardwareBadge(e.driver().isHardware(), this);
    header->addWidget(badge_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    power_ = new PowerToggle(engine, Switch::Size::regular, this);
    header->addWidget(power_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    stage_ = new LidStage(*this, level, finish, 190, LidStage::Backdrop::ambientGlow, this);
    // 140 high and as wide as the column's content area.
    stage_->setFixedSize(kWidth - 32, 140);
    column->addWidget(stage_);

    // The slider spans 5% to 100%. Its label rounds the value, so 0.374 shows as "37%". Each move
    // writes straight to the engine's brightness.
    brightness_ = new LabeledSlider(
        QStringLiteral("Brightness"), QStringLiteral("sun.max"), {0.05, 1.0},
        [](double v) { return QString::number(std::lround(v * 100)) + "%"; },
        [&e](double v) { e.setBrightness(v); }, this);
    column->addWidget(brightness_);

    picker_ = new EffectPicker(engine, TileForm::compact, this);
    column->addWidget(picker_);

    column->addWidget(new Divider(this));

    auto* commands = new QHBoxLayout;
    commands->setSpacing(14);
    QPushButton* open = command(new QPushButton(this), QStringLiteral("Open Lumelo…"));
    // The callback is checked at click time because calling an empty std::function throws
    // std::bad_function_call.
    connect(open, &QPushButton::clicked, this, [this] {
        if (actions_.openMain) {
            actions_.openMain();
        }
    });
    commands->addWidget(open);
    commands->addStretch(1);
    // The settings command is an OpenSettingsButton built with the stored openSettings callback
    // and styled like its siblings.
    commands->addWidget(command(new OpenSettingsButton(actions_.openSettings, std::nullopt, this),
                                QStringLiteral("Settings…")));
    QPushButton* quit = command(new QPushButton(this), QStringLiteral("Quit"));
    // Binds the platform's standard quit key sequence to this button.
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QPushButton::clicked, this, [this] {
        if (actions_.quit) {
            actions_.quit();
        }
    });
    commands->addWidget(quit);
    column->addLayout(commands);

    // Both signals run the same sync(), which re-reads brightness and hardware state together. It
    // therefore does not matter which signal carries a given change.
    connect(&engine_, &EngineBridge::brightnessChanged, this, &MenuBarPanel::sync);
    connect(&engine_, &EngineBridge::lightChanged, this, &MenuBarPanel::sync);
    // The first sync makes the slider and badge match the engine before any signal arrives.
    sync();
}

void MenuBarPanel::sync() {
    brightness_->setValue(engine_.engine().brightness());
    badge_->setHardware(engine_.engine().driver().isHardware());
}

void MenuBarPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels instead of splitting it across
    // two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(paint::ink(0.12), 1));
    // The card fill is near-black in the dark scheme and near-white otherwise.
    p.setBrush(paint::scheme() == paint::Scheme::dark ? paint::rgb(0.12, 0.12, 0.14)
                                                      : paint::rgb(0.97, 0.97, 0.98));
    p.drawPath(paint::continuousRect(box, 12));
}

}  // namespace lumelo
