#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace lumelo {

// What the music listener is doing, as the panel shows it.
struct MusicStatus {
    enum class Kind { off, listening, failed };
    Kind kind = Kind::off;
    bool hearingSound = false;  // while listening
    QString message;            // when failed: the capture error's description

    static MusicStatus off() { return {}; }
    static MusicStatus listening(bool hearing) { return {Kind::listening, hearing, {}}; }
    static MusicStatus failed(QString text) { return {Kind::failed, false, std::move(text)}; }
};

// The headline and detail for a status; `outputDelayS` is the speakers'
// delay in seconds.
QString musicHeadline(const MusicStatus& status);
QString musicDetail(const MusicStatus& status, double outputDelayS);

// The music card: what the listener does, in a headline and a detail line.
// It is fed from outside (setStatus) and starts at "Not listening".
class MusicPanel : public QWidget {
    Q_OBJECT
  public:
    explicit MusicPanel(QWidget* parent = nullptr);

    void setStatus(const MusicStatus& status, double outputDelayS);
    const MusicStatus& status() const { return status_; }
    QString headline() const;
    QString detail() const;
    QString symbol() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    MusicStatus status_;
    double outputDelayS_ = 0;
    QWidget* symbolView_;
    QLabel* headline_;
    QLabel* detail_;
    QTimer shimmer_;  // the symbol's animation while sound is heard
    int shimmerStep_ = 0;

    friend class MusicSymbol;
};

}  // namespace lumelo
