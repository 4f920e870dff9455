#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <functional>

#include "lumelo/light/GlowState.h"

namespace lumelo {

// The widget's brightness bar: five steps (20 ... 100 %) in a capsule, lit
// from the leading end up to the state's lit step count, with thin dividers
// between the unlit steps and the sun symbol over the leading end. A step
// hands its percentage to `onStep`.
class BrightnessBar : public QWidget {
    Q_OBJECT
  public:
    explicit BrightnessBar(QWidget* parent = nullptr);

    static constexpr int barHeight = 28;

    void setState(const GlowState& state);
    int litStepCount() const { return lit_; }

    std::function<void(int percent)> onStep;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Step;
    class Sun;

    std::array<Step*, 5> steps_{};
    Sun* sun_;
    int lit_ = 0;
};

}  // namespace lumelo
