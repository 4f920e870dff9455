#pragma once

#include <QWidget>
#include <functional>

#include "ui/lid/LidFinish.h"

namespace lumelo {

class AmbientGlow;
class LiveLidView;

// A place in a layout for the live lid. The lid's shadow and glows reach past
// the place, so the lid itself is drawn by an overlay on `host` that follows
// the place with a margin around it. With the ambient-glow backdrop, an
// ambient glow fills the place behind the lid.
class LidStage : public QWidget {
    Q_OBJECT
  public:
    enum class Backdrop { plain, ambientGlow };

    LidStage(QWidget& host, std::function<double()> level, FinishSetting& finish, double lidWidth,
             Backdrop backdrop, QWidget* parent = nullptr);

    LiveLidView* lid() const { return lid_; }
    AmbientGlow* glow() const { return glow_; }
    // The lid's width, for a place that grows and shrinks with its window.
    void setLidWidth(double lidWidth);
    double lidWidth() const { return lidWidth_; }

  protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void place();

    QWidget& host_;
    double lidWidth_;
    LiveLidView* lid_;
    AmbientGlow* glow_ = nullptr;
};

}  // namespace lumelo
