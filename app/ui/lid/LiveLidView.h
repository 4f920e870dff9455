#pragma once

#include <QTimer>
#include <functional>

#include "ui/lid/LidView.h"

namespace lumelo {

// Redraw interval of the live pictures: at most 30 frames a second.
inline constexpr int kLiveFrameIntervalMs = 34;

// The lid picture following a live level: while shown, reads `level` up to 30
// times a second and repaints when it changed.
class LiveLidView : public LidView {
    Q_OBJECT
  public:
    explicit LiveLidView(std::function<double()> level, QWidget* parent = nullptr);

    // Reads the level now (the timer does this on its own while shown).
    void tick();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    std::function<double()> levelSource_;
    QTimer timer_;
};

}  // namespace lumelo
