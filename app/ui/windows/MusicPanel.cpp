/*
 * Shows the audio listener's state as a card: a status symbol beside a headline and a wrapped
 * detail line. musicHeadline and musicDetail turn a MusicStatus and the speaker delay into text.
 * setStatus stores the status, fills both labels and starts or stops the shimmer timer. The timer
 * advances shimmerStep_ every 180 ms and repaints MusicSymbol, which reads the panel's private
 * status and step through friendship and sweeps a bright band across its glyph. The show and hide
 * handlers keep the timer running only while the panel is visible and sound is heard.
 */
#include "ui/windows/MusicPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"

namespace lumelo {

namespace {
// True only when listening and sound is detected. This is the single state that animates the
// symbol and paints it in the primary colour.
bool hearing(const MusicStatus& s) {
    return s.kind == MusicStatus::Kind::listening && s.hearingSound;
}
}  // namespace

// The off state, and any value that falls out of the switch, shares "Not listening".
QString musicHeadline(const MusicStatus& status) {
    switch (status.kind) {
        case MusicStatus::Kind::listening:
            return status.hearingSound ? QStringLiteral("Listening to your computer")
                                       : QStringLiteral("Waiting for sound");
        case MusicStatus::Kind::failed:
            return QStringLiteral("Can't listen to audio");
        case MusicStatus::Kind::off:
            break;
    }
    return QStringLiteral("Not listening");
}

QString musicDetail(const MusicStatus& status, double outputDelayS) {
    switch (status.kind) {
        case MusicStatus::Kind::listening:
            if (!status.hearingSound) {
                return QStringLiteral(
                    "Play some music. If nothing happens, check that it plays through the "
                    "default output device.");
            }
            // Delays under 50 ms go unmentioned. From 50 ms up, the delay appears in whole
            // milliseconds, so 0.0834 s reads "83 ms".
            if (outputDelayS >= 0.05) {
                return QStringLiteral(
                           "Following the beat and how loud it gets, timed for your speakers' "
                           "%1 ms delay. Nothing is recorded or leaves your computer.")
                    .arg(std::lround(outputDelayS * 1000));
            }
            return QStringLiteral(
                "Following the beat and how loud it gets. Nothing is recorded or leaves your "
                "computer.");
        case MusicStatus::Kind::failed:
            // The failure detail is the capture error's own text followed by a fixed hint, joined
            // by a leading space.
            return status.message +
                   QStringLiteral(
                       " Check that a sound server (PulseAudio or PipeWire) is running.");
        case MusicStatus::Kind::off:
            break;
    }
    return QStringLiteral(
        "Lumelo listens to what your computer plays to find the beat. Nothing is recorded or "
        "leaves your computer.");
}

// The status symbol; while sound is heard its bars light up in turn.
class MusicSymbol : public QWidget {
  public:
    // The symbol is parented to the panel, so it is deleted along with it and its reference stays
    // valid for its whole life.
    explicit MusicSymbol(MusicPanel& panel) : QWidget(&panel), panel_(panel) {
        setFixedSize(22, 18);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const MusicStatus& s = panel_.status_;
        // Orange on failure, primary while sound is heard, secondary otherwise.
        const QColor color = s.kind == MusicStatus::Kind::failed ? paint::orange()
                             : hearing(s)                        ? paint::primary()
                                                                 : paint::secondary();
        const int side = 17;
        // The glyph is rendered at the widget's device pixel ratio so it stays sharp on
        // high-density screens.
        const QPixmap glyph = symbols::pixmap(panel_.symbol(), color, side, devicePixelRatioF());
        // This centres the 17-pixel glyph in the 22x18 box, at offsets (22-17)/2 = 2 and (18-17)/2
        // = 0.
        const QPoint at((width() - side) / 2, (height() - side) / 2);
        if (!hearing(s)) {
            p.drawPixmap(at, glyph);
            return;
        }
        // Variable colour: a bright band sweeps across the glyph, the rest dimmed.
        p.setOpacity(0.6);
        p.drawPixmap(at, glyph);
        const double band = side / 2.0;
        // The band is 8.5 wide and moves through a period of 25.5 (side + band). Steps 0, 1 and 2
        // give x = -4.25, 4.25 and 12.75. Step 3 wraps back to -4.25, so a sweep repeats every
        // three ticks and begins partly off the left edge.
        const double x = std::fmod(panel_.shimmerStep_ * band, side + band) - band / 2;
        // The clip confines the second, fully opaque draw to the band, leaving the rest at 0.6.
        p.setClipRect(QRectF(at.x() + x, at.y(), band, side));
        p.setOpacity(1);
        p.drawPixmap(at, glyph);
    }

  private:
    MusicPanel& panel_;
};

MusicPanel::MusicPanel(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    symbolView_ = new MusicSymbol(*this);
    row->addWidget(symbolView_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    headline_ = new QLabel(this);
    headline_->setFont(paint::font(12, QFont::DemiBold));
    detail_ = new QLabel(this);
    detail_->setFont(paint::font(10));
    detail_->setWordWrap(true);
    QPalette palette = headline_->palette();
    palette.setColor(QPalette::WindowText, paint::primary());
    headline_->setPalette(palette);
    palette.setColor(QPalette::WindowText, paint::secondary());
    detail_->setPalette(palette);
    column->addWidget(headline_);
    column->addWidget(detail_);
    row->addLayout(column, 1);
    // The Minimum vertical policy keeps the card from shrinking below the height its wrapped text
    // needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    // At 180 ms per step and three steps per sweep, one sweep takes 540 ms.
    shimmer_.setInterval(180);
    connect(&shimmer_, &QTimer::timeout, this, [this] {
        ++shimmerStep_;
        symbolView_->update();
    });
    // Starting in the off state with no delay sets the initial text and leaves the timer stopped.
    setStatus(MusicStatus::off(), 0);
}

void MusicPanel::setStatus(const MusicStatus& status, double outputDelayS) {
    status_ = status;
    outputDelayS_ = outputDelayS;
    headline_->setText(musicHeadline(status));
    detail_->setText(musicDetail(status, outputDelayS));
    // A hidden panel does not animate. showEvent starts the timer later if sound is still heard
    // then.
    if (hearing(status) && isVisible()) {
        shimmer_.start();
    } else {
        shimmer_.stop();
    }
    symbolView_->update();
}

void MusicPanel::showEvent(QShowEvent* event) {
    // The stored status decides, because setStatus may have been called while the panel was
    // hidden.
    if (hearing(status_)) {
        shimmer_.start();
    }
    QWidget::showEvent(event);
}

void MusicPanel::hideEvent(QHideEvent* event) {
    // Stopping happens unconditionally, which is harmless when the timer is already stopped.
    shimmer_.stop();
    QWidget::hideEvent(event);
}

QString MusicPanel::headline() const {
    return headline_->text();
}
QString MusicPanel::detail() const {
    return detail_->text();
}
// A failure shows a warning triangle and every other state the waveform. MusicSymbol paints
// whichever name this returns.
QString MusicPanel::symbol() const {
    return status_.kind == MusicStatus::Kind::failed
               ? QStringLiteral("exclamationmark.triangle.fill")
               : QStringLiteral("waveform");
}

void MusicPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A faint filled card with no border.
    p.fillPath(paint::continuousRect(QRectF(rect()), 14), paint::ink(0.05));
}

}  // namespace lumelo
