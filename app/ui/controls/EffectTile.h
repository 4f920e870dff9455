#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

#include "lumelo/light/GlowEffect.h"

namespace lumelo {

// The effect picker's two forms: tiles with titles, or symbols only.
enum class TileForm { full, compact };

// One effect of the picker: its symbol and, in the full form, its title, on a
// rounded tile that lights up white when selected.
class EffectTile : public QAbstractButton {
    Q_OBJECT
  public:
    EffectTile(GlowEffect effect, TileForm form, QWidget* parent = nullptr);

    GlowEffect effect() const { return effect_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool selected);
    bool isHovering() const { return isHovering_; }
    bool isCompact() const { return compact_; }

    // 0 (plain) ... 1 (selected), following the selection's animation; the
    // picker draws the tile's glow with it.
    double selection() const { return selection_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void selectionAnimated();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Pressing never flips the selection; the engine decides it.
    void nextCheckState() override {}

  private:
    bool focusRing_ = false;  // focus came from the keyboard
    void updateAccessibility();

    GlowEffect effect_;
    bool compact_;
    bool isSelected_ = false;
    bool isHovering_ = false;
    double selection_ = 0;
    double hover_ = 0;
    double bounce_ = 0;  // 0 at rest; the symbol's scale follows it
    QVariantAnimation selectionAnimation_;
    QVariantAnimation hoverAnimation_;
    QVariantAnimation bounceAnimation_;
};

}  // namespace lumelo
