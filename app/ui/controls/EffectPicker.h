#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "lumelo/light/GlowEffect.h"
#include "ui/controls/EffectTile.h"

class QGridLayout;

namespace lumelo {

class EngineBridge;
class CrossFadeLabel;

// Every effect as a tile: 4 to a row with a caption naming the engine's
// effect (full form), or all on one row without a caption (compact form).
// Pressing a tile sets the engine's effect, which also switches the light on.
class EffectPicker : public QWidget {
    Q_OBJECT
  public:
    EffectPicker(EngineBridge& engine, TileForm form, QWidget* parent = nullptr);

    const std::vector<EffectTile*>& tiles() const { return tiles_; }
    // The caption's text ("Breathe: Slow fades"); empty in the compact form.
    QString caption() const;

    static QString captionFor(GlowEffect effect);

  protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    friend class TileGlowLayer;
    void sync();
    void placeGlowLayer();
    void paintGlows(QPainter& painter, QPoint offset);

    EngineBridge& engine_;
    bool compact_;
    std::vector<EffectTile*> tiles_;
    CrossFadeLabel* caption_ = nullptr;
    QWidget* glowLayer_ = nullptr;
    struct Glow {
        QRect area;
        QPointF origin;
        QImage image;
    };
    std::vector<Glow> glows_;  // blurred once per tile geometry
};

}  // namespace lumelo
