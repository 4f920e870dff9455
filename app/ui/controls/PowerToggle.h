#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

namespace lumelo {

class CrossFadeLabel;
class EngineBridge;

// The switch itself: a rounded track with a sliding knob.
class Switch : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Size { regular, large };
    explicit Switch(Size size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Moves the knob to the checked state without animating (for state set
    // from outside while hidden).
    void syncKnob();

  signals:
    // The knob came to rest after sliding.
    void knobSettled();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

  private:
    bool focusRing_ = false;  // focus came from the keyboard
    // Slides the knob toward the checked state unless it is there or on its way.
    void slideToState();

    Size size_;
    double knob_ = 0;  // 0 off ... 1 on
    QVariantAnimation slide_;
};

// "On" / "Off" and a switch bound to the engine's on state.
class PowerToggle : public QWidget {
    Q_OBJECT
  public:
    PowerToggle(EngineBridge& engine, Switch::Size size, QWidget* parent = nullptr);

    Switch* toggle() const { return switch_; }
    QString label() const;

  private:
    void sync();

    EngineBridge& engine_;
    CrossFadeLabel* label_;
    Switch* switch_;
};

}  // namespace lumelo
