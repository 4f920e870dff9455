#pragma once

#include <QAbstractButton>

#include "lumelo/light/GlowEffect.h"

namespace lumelo {

// The widget's power button: the "power" symbol, black on a white circle while
// the light is on, white on a dim circle while it is off.
class PowerButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PowerButton(QWidget* parent = nullptr);

    void setLit(bool lit);
    bool isLit() const { return lit_; }
    QSize sizeHint() const override { return {28, 28}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool lit_ = true;
};

// One tile of the medium widget's effect grid: the effect's symbol on a
// rounded tile, black on white when selected, white on a faint tile otherwise.
class EffectCell : public QAbstractButton {
    Q_OBJECT
  public:
    explicit EffectCell(GlowEffect effect, QWidget* parent = nullptr);

    GlowEffect effect() const { return effect_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    GlowEffect effect_;
    bool selected_ = false;
};

// A symbol's pixel size for a text size in points, as the views size them.
int symbolPixels(double pointSize);

}  // namespace lumelo
