// The widget's views rendered offscreen, checked by their pixels where the
// look is the behaviour (lit steps, dividers, the dim power button, the glow).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>

#include "GlowWidgetView.h"
#include "WidgetButtons.h"
#include "WidgetProbe.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {
namespace {

// The title is converted as UTF-8 with its explicit size, so the text needs no terminator. The
// result is compared with the tiles' accessible names.
QString titleOf(GlowEffect effect) {
    const auto title = glow_effect::title(effect);
    return QString::fromUtf8(title.data(), qsizetype(title.size()));
}

// The state goes through a MemorySettingsStore and GlowState::read rather than being built
// directly. The "nothing saved" and unknown-effect rows therefore test read's defaults and
// fallbacks.
GlowState readFrom(std::map<std::string, SettingValue> saved) {
    MemorySettingsStore store;
    for (const auto& [key, value] : saved) {
        store.setValue(key, value);
    }
    return GlowState::read(store);
}

struct Rendered {
    // Polishing before the grab applies the style first. Converting to ARGB32 gives pixel() and
    // qGray() plain 32-bit values whatever format grab() produced.
    Rendered(WidgetFamily family, const GlowState& state) : view(family, state) {
        view.ensurePolished();
        image = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    QRect area(const QString& name) { return testing::buttonArea(view, name); }
    int grey(QPoint at) const { return qGray(image.pixel(at)); }
    // The image is a snapshot taken at construction, so pixel checks see the state the view was
    // built with, not any later change to the view.
    std::vector<bool> litSteps() { return testing::litSteps(image, view); }
    // Which of the steps after the first have a divider on their leading edge
    // (the first cannot: its edge is the capsule's).
    std::vector<bool> dividers() {
        std::vector<bool> out;
        for (int percent : {40, 60, 80, 100}) {
            const QRect step = testing::stepArea(view, percent);
            const int y = step.center().y();
            // A divider counts when the edge pixel is more than 8 grey levels darker than the
            // pixel 4 pixels inside the step. For example, 100 against 120 is a divider; 115
            // against 120 is not.
            out.push_back(grey(QPoint(step.left(), y)) < grey(QPoint(step.left() + 4, y)) - 8);
        }
        return out;
    }
    std::vector<GlowEffect> selectedTiles() {
        std::vector<GlowEffect> out;
        for (auto* cell : view.findChildren<EffectCell*>()) {
            const QRect tile = area(cell->accessibleName());
            // The tile's own colour, away from the symbol in its middle.
            if (grey(QPoint(tile.center().x(), tile.top() + 5)) > 200) {
                out.push_back(cell->effect());
            }
            // The pixel judgement is checked against the cell's own isSelected: a cell must report
            // selected exactly when it was the one just added.
            EXPECT_EQ(cell->isSelected(), !out.empty() && out.back() == cell->effect());
        }
        return out;
    }

    GlowWidgetView view;
    QImage image;
};

TEST(GlowWidgetView, OffShowsTheDarkWidgetAndRemembersNothingAsSelected) {
    Rendered off(WidgetFamily::medium, {false, GlowEffect::candle, 0.8});
    EXPECT_EQ(off.view.accessibleName(), "Off");
    EXPECT_EQ(off.view.accessibleDescription(), "Logo is dark");
    EXPECT_EQ(off.litSteps(), std::vector<bool>(5, false));
    EXPECT_EQ(off.dividers(), (std::vector<bool>{true, true, true, true}));
    // The off state keeps an effect (candle), yet no tile may look selected.
    EXPECT_TRUE(off.selectedTiles().empty());

    // The power button: a dim circle with a white symbol.
    const QRect power = off.area("Turn on");
    ASSERT_TRUE(power.isValid());
    // The power button is sampled at one point. It must be dim (under 60) but still brighter than
    // the reference pixel, so it stands out without looking lit.
    EXPECT_LT(off.grey(power.topLeft() + QPoint(6, 14)), 60);
    EXPECT_GT(off.grey(power.topLeft() + QPoint(6, 14)), off.grey(QPoint(80, 40)));
    // The button's label follows the state, so only one of "Turn on" and "Turn off" exists at a
    // time.
    EXPECT_FALSE(off.area("Turn off").isValid());

    // No glow around the mark: just below it is the plain background.
    Rendered on(WidgetFamily::medium, {true, GlowEffect::candle, 0.8});
    const QPoint belowMark(29, 47);
    EXPECT_LT(off.grey(belowMark), 30);
    // The two views differ only in being on or off. The pixel below the mark must gain more than
    // 20 grey levels when on; that gain is the glow.
    EXPECT_GT(on.grey(belowMark), off.grey(belowMark) + 20);
}

TEST(GlowWidgetView, StepsTitlesAndTilesFollowTheState) {
    struct Row {
        const char* name;
        GlowState state;
        std::vector<bool> lit;
        std::vector<bool> dividers;
        const char* title;
        const char* subtitle;
    };
    // In every row a step has a divider exactly when the step before it is unlit. At 0.6, 80
    // follows the lit 60 and has none, while 100 follows the unlit 80 and has one. Lit steps are
    // those at or below the brightness shown as a whole percent: 0.999 shows 100% and lights all
    // five, while 5% lights none.
    const Row rows[] = {
        {"0.6: three lit, a divider only before the fifth",
         {true, GlowEffect::breathe, 0.6},
         {true, true, true, false, false},
         {false, false, false, true},
         "Breathe",
         "60% brightness"},
        {"0.05: none lit",
         {true, GlowEffect::pulse, 0.05},
         {false, false, false, false, false},
         {true, true, true, true},
         "Pulse",
         "5% brightness"},
        {"0.999: all lit",
         {true, GlowEffect::music, 0.999},
         {true, true, true, true, true},
         {false, false, false, false},
         "Music",
         "100% brightness"},
        {"nothing saved: on, steady, full",
         readFrom({}),
         {true, true, true, true, true},
         {false, false, false, false},
         "Steady",
         "100% brightness"},
        {"an effect that names no effect: steady",
         readFrom({{"effect", std::string("disco")}, {"brightness", 0.4}}),
         {true, true, false, false, false},
         {false, false, true, true},
         "Steady",
         "40% brightness"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rendered r(WidgetFamily::medium, row.state);
        EXPECT_EQ(r.litSteps(), row.lit);
        EXPECT_EQ(r.dividers(), row.dividers);
        EXPECT_EQ(r.view.accessibleName(), row.title);
        EXPECT_EQ(r.view.accessibleDescription(), row.subtitle);
        // Exactly one tile is selected, and it is the effect the state holds; for the two rows
        // built by readFrom, that is the effect read chose.
        EXPECT_EQ(r.selectedTiles(), std::vector<GlowEffect>{row.state.effect});
        const QRect power = r.area("Turn off");
        ASSERT_TRUE(power.isValid());
        // When on, the same sample point of the button, now labelled "Turn off", is near white.
        EXPECT_GT(r.grey(power.topLeft() + QPoint(6, 14)), 240);  // a white circle
    }
}

TEST(GlowWidgetView, SmallHasNoGridMediumHasTwoRowsOfFourBesideTheColumn) {
    // A default-constructed state is used, since only the layout matters here.
    Rendered small(WidgetFamily::small, {});
    EXPECT_TRUE(small.view.findChildren<EffectCell*>().isEmpty());

    Rendered medium(WidgetFamily::medium, {});
    const auto cells = medium.view.findChildren<EffectCell*>();
    ASSERT_EQ(cells.size(), 8);
    // The 100% step is the rightmost edge of the brightness column that every tile must clear by
    // more than 10 pixels.
    const QRect bar = medium.area("100% brightness");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QRect tile = medium.area(titleOf(glow_effect::allCases[i]));
        // allCases is laid out row by row, four to a row, so case i shares its column with case i
        // % 4 in the first row.
        const QRect first = medium.area(titleOf(glow_effect::allCases[i % 4]));
        EXPECT_EQ(tile.left(), first.left());           // columns line up
        EXPECT_EQ(i < 4, tile.top() == cells[0]->y());  // first row: the first four
        EXPECT_GT(tile.left(), bar.right() + 10);       // right of the main column
    }
}

}  // namespace
}  // namespace lumelo
