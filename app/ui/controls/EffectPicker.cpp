/*
 * Builds one EffectTile per effect in a grid and turns tile clicks into engine calls. sync() sets
 * the tiles' selection and the caption whenever the bridge reports an on/off or effect change. The
 * selected tile's soft glow is drawn by a sibling TileGlowLayer kept under the picker and enlarged
 * by kReach on every side; the move, resize, show and hide handlers keep it in place. The layer
 * paints by calling back into paintGlows, which keeps up to four blurred images keyed by tile
 * geometry.
 */
#include "ui/controls/EffectPicker.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/adapters/EngineBridge.h"
#include "ui/controls/CrossFadeLabel.h"
#include "ui/controls/EffectTile.h"
#include "ui/controls/Paint.h"

namespace lumelo {

QString EffectPicker::captionFor(GlowEffect effect) {
    // For example: the effect's title, ": ", then its blurb.
    return paint::qs(glow_effect::title(effect)) + QStringLiteral(": ") +
           paint::qs(glow_effect::blurb(effect));
}

EffectPicker::EffectPicker(EngineBridge& engine, TileForm form, QWidget* parent)
    : QWidget(parent), engine_(engine), compact_(form == TileForm::compact) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(compact_ ? 6 : 8);
    grid->setVerticalSpacing(8);
    // The compact form keeps every effect on one row.
    const int columns = compact_ ? int(glow_effect::allCases.size()) : 4;
    int index = 0;
    for (GlowEffect effect : glow_effect::allCases) {
        auto* tile = new EffectTile(effect, form, this);
        tile->setObjectName(paint::qs(toString(effect)));
        // Row and column come from the running index. With 4 columns, index 5 lands in row 1,
        // column 1; in the compact form every index stays in row 0.
        grid->addWidget(tile, index / columns, index % columns);
        connect(tile, &EffectTile::clicked, this,
                [this, effect] { engine_.engine().setEffect(effect); });
        connect(tile, &EffectTile::selectionAnimated, this, [this] {
            // The glow's opacity follows each step of the tile's selection, so the layer repaints
            // on every step.
            if (glowLayer_) {
                glowLayer_->update();
            }
        });
        tiles_.push_back(tile);
        ++index;
    }
    for (int c = 0; c < columns; ++c) {
        // Equal stretch gives every column the same width.
        grid->setColumnStretch(c, 1);
    }
    column->addLayout(grid);
    if (!compact_) {
        caption_ = new CrossFadeLabel(paint::font(11), paint::secondary(), this);
        column->addWidget(caption_);
    }
    connect(&engine_, &EngineBridge::isOnChanged, this, &EffectPicker::sync);
    connect(&engine_, &EngineBridge::effectChanged, this, &EffectPicker::sync);
    // The first sync makes the tiles and the caption match the engine before any signal arrives.
    sync();
}

QString EffectPicker::caption() const {
    return caption_ ? caption_->text() : QString();
}

void EffectPicker::sync() {
    const GlowEffect current = engine_.engine().effect();
    const bool on = engine_.engine().isOn();
    for (EffectTile* tile : tiles_) {
        // While the light is off no tile is selected, though the caption still names the engine's
        // effect.
        tile->setSelected(on && tile->effect() == current);
    }
    if (caption_) {
        caption_->setText(captionFor(current));
    }
}

// The selected tile's glow spreads past the picker's edges, so a layer
// under the picker, a little larger than it, draws it.
class TileGlowLayer : public QWidget {
  public:
    // How far, in pixels, the layer reaches past the picker on each side. It is also the offset
    // from picker to layer coordinates.
    static constexpr int kReach = 24;
    TileGlowLayer(EffectPicker& picker, QWidget* parent) : QWidget(parent), picker_(picker) {
        // The layer lets mouse events pass to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        picker_.paintGlows(p, QPoint(kReach, kReach));
    }

  private:
    EffectPicker& picker_;
};

void EffectPicker::placeGlowLayer() {
    // The layer is a sibling in the same parent, so a picker without a parent gets no glow layer.
    if (!parentWidget()) {
        return;
    }
    if (!glowLayer_) {
        glowLayer_ = new TileGlowLayer(*this, parentWidget());
    }
    const int r = TileGlowLayer::kReach;
    // For example, a picker at (10, 10) sized 200×60 gives a layer at (-14, -14) sized 248×108.
    glowLayer_->setGeometry(geometry().adjusted(-r, -r, r, r));
    // Stacking under the picker keeps the glow behind the tiles.
    glowLayer_->stackUnder(this);
    glowLayer_->setVisible(isVisible());
}

void EffectPicker::moveEvent(QMoveEvent* event) {
    placeGlowLayer();
    QWidget::moveEvent(event);
}

void EffectPicker::resizeEvent(QResizeEvent* event) {
    placeGlowLayer();
    QWidget::resizeEvent(event);
}

void EffectPicker::showEvent(QShowEvent* event) {
    placeGlowLayer();
    QWidget::showEvent(event);
}

void EffectPicker::hideEvent(QHideEvent* event) {
    if (glowLayer_) {
        glowLayer_->hide();
    }
    QWidget::hideEvent(event);
}

void EffectPicker::paintGlows(QPainter& p, QPoint offset) {
    for (EffectTile* tile : tiles_) {
        // Only tiles whose selection is above 0 glow: the selected tile and any tile still fading
        // out.
        if (tile->selection() <= 0) {
            continue;
        }
        const double radius = tile->isCompact() ? 10 : 14;
        const QRect area = tile->geometry().translated(offset);
        // The cache is keyed by the tile's rectangle in layer coordinates, so a moved or resized
        // tile gets a fresh blur.
        auto it = std::find_if(glows_.begin(), glows_.end(),
                               [&](const Glow& glow) { return glow.area == area; });
        if (it == glows_.end()) {
            // At most four images are kept, and the oldest one is dropped first.
            if (glows_.size() >= 4) {
                glows_.erase(glows_.begin());
            }
            Glow glow{area, {}, {}};
            glow.image = paint::glowImage(paint::continuousRect(QRectF(area), radius),
                                          paint::ink(0.45), 12, devicePixelRatioF(), &glow.origin);
            it = glows_.insert(glows_.end(), glow);
        }
        // The glow fades in and out with the tile's selection.
        p.setOpacity(tile->selection());
        p.drawImage(it->origin, it->image);
    }
}

}  // namespace lumelo
