/*
 * Renders a MenuBarPanel inside a real, shown window over a still scene at level 0.5 with the
 * candle effect chosen. It then checks that the selected tile's glow reaches past the picker's top
 * edge, by comparing the brightness just above that tile with a spot just above the first tile.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "../shots/StillScene.h"
#include "Fixture.h"
#include "ui/controls/EffectPicker.h"
#include "ui/controls/EffectTile.h"
#include "ui/windows/MenuBarPanel.h"

namespace lumelo {
namespace {

TEST(MenuBarPanel, SelectedTileGlowsPastThePicker) {
    shots::StillScene scene(0.5);
    scene.engine->setEffect(GlowEffect::candle);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel is added to a layout with zero margins, so it fills the window and the grab covers
    // it exactly.
    auto* panel = new MenuBarPanel(*scene.bridge, *scene.finish, {}, &window);
    layout->addWidget(panel);
    window.show();
    // Processes pending events so that layout and painting are done before the window is grabbed.
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    // The test relies on the candle tile being the fifth tile; the ASSERT confirms that it is the
    // selected one.
    EffectTile* candle = panel->picker()->tiles()[4];
    ASSERT_TRUE(candle->isSelected());
    const QRect tile(candle->mapTo(&window, QPoint(0, 0)), candle->size());
    // Four pixels above the tile's top edge, outside the tile itself, where only its spill of glow
    // can land.
    const QPoint above(tile.center().x(), tile.top() - 4);
    // The reference spot is 15 px in from the first tile's left edge and 4 px above it, outside
    // any glow.
    const QPoint other(panel->picker()->tiles()[0]->mapTo(&window, QPoint(15, -4)));
    // The spot above the selected tile must be at least 0.03 brighter in HSV value.
    EXPECT_GT(QColor(image.pixel(above)).valueF(), QColor(image.pixel(other)).valueF() + 0.03);
}

}  // namespace
}  // namespace lumelo
