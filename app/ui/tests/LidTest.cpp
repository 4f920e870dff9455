/*
 * Checks the lid's drawing pieces: the glow mark's path, how the lid rectangle fits a space, how
 * the finish setting is read and shared, the brightness and accessible name of a rendered LidView,
 * and the live views that poll a level source. Most tests work on plain values or on offscreen
 * renders made with testing::render, which lays a widget out and grabs it without showing it. The
 * brightness helper samples one pixel on the mark's ring, so its geometry must match the
 * proportions that glowMark uses.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "Fixture.h"
#include "ui/lid/AmbientGlow.h"
#include "ui/lid/GlowMark.h"
#include "ui/lid/LidFinish.h"
#include "ui/lid/LidView.h"
#include "ui/lid/LiveLidView.h"

namespace lumelo {
namespace {

TEST(GlowMark, RingOpensAboveTheRightEndAndEndsInADotAtTheCentre) {
    const QRectF box(0, 0, 200, 200);  // r = 100, w = 21
    const QPainterPath mark = glowMark(box);
    // The dot sits at the centre: a point 10 px right of the centre (100, 100) must fall inside
    // it.
    EXPECT_TRUE(mark.contains(QPointF(110, 100))) << "the dot";
    // 10.5 is half the stroke width of 21, so this point and the next two lie on the middle of the
    // ring's stroke, at radius 100 - 10.5 = 89.5.
    EXPECT_TRUE(mark.contains(QPointF(10.5, 100))) << "the ring, left";
    EXPECT_TRUE(mark.contains(QPointF(100, 10.5))) << "the ring, top";
    EXPECT_TRUE(mark.contains(QPointF(100, 189.5))) << "the ring, bottom";
    // Halfway from the centre to the right edge lies on the line that joins the ring's right end
    // to the dot.
    EXPECT_TRUE(mark.contains(QPointF(150, 100))) << "the line toward the dot";
    // The 40° gap: between -40° and 0° with y down, i.e. up and to the right.
    const double a = -20 * M_PI / 180;
    // At -20°, the middle of the gap, and on the stroke's middle radius of 89.5, there must be no
    // paint.
    EXPECT_FALSE(mark.contains(QPointF(100 + 89.5 * std::cos(a), 100 + 89.5 * std::sin(a))));
    // 50 px above the centre is inside the ring but off both the line and the dot.
    EXPECT_FALSE(mark.contains(QPointF(100, 100 - 50))) << "hollow inside";
}

// In a 100 x 400 space the width limits the lid: height = 100 / 1.44 ≈ 69.4, centred vertically at
// y = 200. In a 1000 x 100 space the height limits it: width = 100 * 1.44 = 144.
TEST(LidGeometry, KeepsRatioInAnySpace) {
    const QRectF tall = fitLid(QRectF(0, 0, 100, 400));
    EXPECT_DOUBLE_EQ(tall.width(), 100);
    EXPECT_NEAR(tall.width() / tall.height(), 1.44, 1e-9);
    EXPECT_DOUBLE_EQ(tall.center().y(), 200);
    const QRectF wide = fitLid(QRectF(0, 0, 1000, 100));
    EXPECT_DOUBLE_EQ(wide.height(), 100);
    EXPECT_NEAR(wide.width(), 144, 1e-9);
}

// An empty store gives spaceBlack. Only the exact string "silver" maps to silver, so "Silver" with
// a capital, an unknown name or a bool all fall back.
TEST(LidFinishSetting, ReadsRawValuesAndFallsBackToSpaceBlack) {
    MemorySettingsStore store;
    EXPECT_EQ(lid_finish::load(store), LidFinish::spaceBlack);
    store.setValue("finish", std::string("silver"));
    EXPECT_EQ(lid_finish::load(store), LidFinish::silver);
    for (const SettingValue& odd : {SettingValue(std::string("Silver")),
                                    SettingValue(std::string("gold")), SettingValue(true)}) {
        store.setValue("finish", odd);
        EXPECT_EQ(lid_finish::load(store), LidFinish::spaceBlack);
    }
    // Setting through FinishSetting writes the raw string to the store and emits changed exactly
    // once with the new finish.
    FinishSetting shared(store);
    std::vector<LidFinish> heard;
    QObject::connect(&shared, &FinishSetting::changed, [&](LidFinish f) { heard.push_back(f); });
    shared.set(LidFinish::silver);
    EXPECT_EQ(store.stringValue("finish"), "silver");
    EXPECT_EQ(heard, std::vector<LidFinish>{LidFinish::silver});
}

// The brightness of the mark's ring, on its left side, in a rendered lid.
double markBrightness(double level, LidFinish finish) {
    // 340 / 1.44 ≈ 236.1, so the height is 237 and the space is a little taller than the lid's
    // ratio. The width is then the limiting side and the lid stays 340 wide.
    LidView view;
    view.resize(340, int(340 / 1.44) + 1);
    view.setLevel(level);
    view.setFinish(finish);
    const QImage image = testing::render(view);
    const QRectF lid = view.lidRect();
    // The mark is 0.17 of the lid's width. Its stroke is 0.21 of the radius, the same 21 / 100
    // proportion as in the GlowMark test. For a lid 340 wide: s = 57.8, r = 28.9, w ≈ 6.07.
    const double s = 0.17 * lid.width();
    const double r = s / 2, w = 0.21 * r;
    // The sample is r - w/2 (≈ 25.87 px for a 340-wide lid) left of the centre, which is the
    // middle of the ring's stroke on the side away from the gap and from the line toward the dot.
    const QPoint ring(int(lid.center().x() - (r - w / 2)), int(lid.center().y()));
    // valueF is the HSV value from 0 to 1, so a pure grey or white reads as its lightness.
    return QColor(image.pixel(ring)).valueF();
}

TEST(LidView, MarkGreyWhenDarkAndWhiteWhenLit) {
    struct Row {
        LidFinish finish;
        double level, expected;
    };
    // When dark, the mark takes a grey that depends on the finish (0.06 on space black, 0.58 on
    // silver). At full level it is white on both. Each value is checked within 0.02.
    for (const Row& row : {Row{LidFinish::spaceBlack, 0, 0.06}, Row{LidFinish::silver, 0, 0.58},
                           Row{LidFinish::spaceBlack, 1, 1.0}, Row{LidFinish::silver, 1, 1.0}}) {
        SCOPED_TRACE(::testing::Message()
                     << "finish " << int(row.finish) << " level " << row.level);
        EXPECT_NEAR(markBrightness(row.level, row.finish), row.expected, 0.02);
    }
    // Half way is visibly between the two.
    const double half = markBrightness(0.5, LidFinish::spaceBlack);
    // The half-level reading must lie strictly between the dark and the lit values, with margins
    // on both sides.
    EXPECT_GT(half, 0.45);
    EXPECT_LT(half, 0.9);
}

// The percentage is rounded, not cut off: a level of 0.996 is 99.6 % and reads as "100 percent".
TEST(LidView, LabelNamesTheLevelInPercent) {
    LidView view;
    EXPECT_EQ(view.accessibleName(), "Logo, 0 percent");
    view.setLevel(0.5);
    EXPECT_EQ(view.accessibleName(), "Logo, 50 percent");
    view.setLevel(0.996);
    EXPECT_EQ(view.accessibleName(), "Logo, 100 percent");
}

// Both views hold the lambda, which captures level by reference. Construction reads it once (0.2),
// and each tick() reads it again, so changing level alone does nothing until the tick.
TEST(LiveViews, FollowTheLevelOnEachTick) {
    double level = 0.2;
    LiveLidView lid([&] { return level; });
    AmbientGlow glow([&] { return level; });
    EXPECT_DOUBLE_EQ(lid.level(), 0.2);
    level = 0.7;
    lid.tick();
    glow.tick();
    EXPECT_DOUBLE_EQ(lid.level(), 0.7);
    EXPECT_DOUBLE_EQ(glow.level(), 0.7);
    EXPECT_EQ(lid.accessibleName(), "Logo, 70 percent");
    // The ambient glow lets mouse events through to the widgets beneath it.
    EXPECT_TRUE(glow.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace lumelo
