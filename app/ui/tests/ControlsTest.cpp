/*
 * Checks each small control alone, mostly against an engine fixture: the shipped symbols draw in
 * the colour asked for, the effect picker follows the engine's effect and on state, and the power
 * toggle follows it both ways. The labeled slider reports only user moves, the hardware badge's
 * text, help and dot change together, and the music panel words every status, including how it
 * rounds and hides the speaker delay. The controls read engine state through the fixture's bridge,
 * and each test drives the engine or the widget directly and then reads back both sides.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSlider>

#include "Fixture.h"
#include "ui/controls/EffectPicker.h"
#include "ui/controls/EffectTile.h"
#include "ui/controls/HardwareBadge.h"
#include "ui/controls/LabeledSlider.h"
#include "ui/controls/PowerToggle.h"
#include "ui/controls/Symbols.h"
#include "ui/windows/MusicPanel.h"

namespace lumelo {
namespace {

using testing::EngineFixture;

TEST(Symbols, EveryNameTheViewsUseShipsAndRecolours) {
    // Names the views use directly; the effect symbols are added by the loop below, so an effect
    // without a shipped symbol fails here too.
    QStringList used = {"sun.max",
                        "sparkles",
                        "speedometer",
                        "gearshape",
                        "waveform",
                        "moon.zzz",
                        "exclamationmark.triangle.fill"};
    for (GlowEffect effect : glow_effect::allCases) {
        used << QString::fromUtf8(glow_effect::symbol(effect).data());
    }
    for (const QString& name : used) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(symbols::has(name));
        // Drawn in the colour asked for, with some coverage.
        const QImage image = symbols::pixmap(name, QColor(255, 0, 0), 24).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200) {
                    ++inked;
                    EXPECT_EQ(c.red(), 255);
                    EXPECT_EQ(c.green(), 0);
                }
            }
        }
        // More than 20 inked pixels out of 24 × 24 = 576 rules out a blank or nearly blank image.
        EXPECT_GT(inked, 20);
    }
}

TEST(EffectPicker, SelectsTheEngineEffectOnlyWhileOnAndAlwaysNamesIt) {
    EngineFixture f;
    EffectPicker picker(*f.bridge, TileForm::full);
    f.engine->setEffect(GlowEffect::breathe);
    // Collects the effects of all selected tiles, so the checks below also catch two tiles
    // selected at once.
    auto selected = [&] {
        std::vector<GlowEffect> out;
        for (EffectTile* tile : picker.tiles()) {
            if (tile->isSelected()) {
                out.push_back(tile->effect());
            }
        }
        return out;
    };
    EXPECT_EQ(selected(), std::vector<GlowEffect>{GlowEffect::breathe});
    EXPECT_EQ(picker.caption(), "Breathe: Slow fades");

    // Switched off, no tile is selected, yet the caption keeps naming the engine's effect.
    f.engine->setOn(false);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(picker.caption(), "Breathe: Slow fades");

    // Pressing a tile sets its effect and switches the light on.
    picker.tiles()[5]->click();
    EXPECT_TRUE(f.engine->isOn());
    EXPECT_EQ(f.engine->effect(), GlowEffect::beacon);
    EXPECT_EQ(selected(), std::vector<GlowEffect>{GlowEffect::beacon});
    EXPECT_EQ(picker.caption(), "Beacon: Flash, then dark");
    // Pressing the selected tile again leaves it selected.
    picker.tiles()[5]->click();
    EXPECT_EQ(selected(), std::vector<GlowEffect>{GlowEffect::beacon});
}

TEST(EffectPicker, TilesCarryTitleHelpAndSelectedState) {
    EngineFixture f;
    f.engine->setEffect(GlowEffect::heartbeat);
    EffectPicker picker(*f.bridge, TileForm::full);
    for (EffectTile* tile : picker.tiles()) {
        SCOPED_TRACE(tile->accessibleName().toStdString());
        EXPECT_EQ(tile->accessibleName().toStdString(), glow_effect::title(tile->effect()));
        EXPECT_EQ(tile->toolTip().toStdString(), glow_effect::blurb(tile->effect()));
        // Selection is checked as screen readers see it: the accessible checked state must be set
        // on the heartbeat tile and on no other.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(tile);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(bool(a->state().checked), tile->effect() == GlowEffect::heartbeat);
    }
}

TEST(EffectPicker, CompactFormIsOneRowOfEightWithoutCaption) {
    EngineFixture f;
    EffectPicker picker(*f.bridge, TileForm::compact);
    // At 288 wide every compact tile shares the first tile's top, so all eight sit in one row.
    picker.resize(288, picker.sizeHint().height());
    testing::render(picker);
    EXPECT_TRUE(picker.caption().isEmpty());
    const int top = picker.tiles()[0]->y();
    for (EffectTile* tile : picker.tiles()) {
        EXPECT_EQ(tile->y(), top);
    }
    EffectPicker full(*f.bridge, TileForm::full);
    // At 296 wide the full form puts tiles 0 to 3 on one row and tile 4 lower, so four tiles fit
    // on a row.
    full.resize(296, full.sizeHint().height());
    testing::render(full);
    EXPECT_EQ(full.tiles()[3]->y(), full.tiles()[0]->y());
    EXPECT_GT(full.tiles()[4]->y(), full.tiles()[0]->y());
}

TEST(PowerToggle, ShowsAndFlipsTheLight) {
    EngineFixture f;
    PowerToggle toggle(*f.bridge, Switch::Size::regular);
    EXPECT_EQ(toggle.label(), "On");
    EXPECT_EQ(toggle.toggle()->accessibleName(), "Logo light");
    EXPECT_TRUE(toggle.toggle()->isChecked());
    toggle.toggle()->click();
    EXPECT_FALSE(f.engine->isOn());
    EXPECT_EQ(toggle.label(), "Off");
    EXPECT_FALSE(toggle.toggle()->isChecked());
    // A change made on the engine, not through the toggle, must still update its label and checked
    // state.
    f.engine->setOn(true);
    EXPECT_EQ(toggle.label(), "On");
    EXPECT_TRUE(toggle.toggle()->isChecked());
}

TEST(LabeledSlider, ShowsTheCallersValueAndReportsMoves) {
    std::vector<double> heard;
    // Range 0.5 to 2.0; the formatter prints one decimal and a ×, and the callback records every
    // reported move.
    LabeledSlider slider(
        "Speed", "speedometer", {0.5, 2.0}, [](double v) { return QString::asprintf("%.1f×", v); },
        [&](double v) { heard.push_back(v); });
    // A programmatic value updates the text but must not call the callback.
    slider.setValue(1.0);
    EXPECT_EQ(slider.valueText(), "1.0×");
    EXPECT_TRUE(heard.empty()) << "showing a value is not a change by the user";
    // A raw slider position of 1000 reports 2.0, the top of the range.
    slider.slider()->setValue(1000);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_DOUBLE_EQ(heard[0], 2.0);
    // The view shows what the caller holds, not what it reported.
    EXPECT_EQ(slider.valueText(), "1.0×");
}

TEST(HardwareBadge, TextDotAndHelpFlipTogether) {
    HardwareBadge badge(true);
    EXPECT_EQ(badge.text(), "Connected");
    EXPECT_EQ(badge.toolTip(), "Lumelo is controlling this laptop's logo light.");
    const QColor green = badge.dotColor();
    badge.setHardware(false);
    EXPECT_EQ(badge.text(), "Simulated");
    EXPECT_EQ(badge.toolTip(),
              "This laptop has no logo light that Lumelo can reach, so Lumelo shows a simulated "
              "one.");
    EXPECT_NE(badge.dotColor(), green);
    // The dot is drawn in its colour.
    badge.resize(badge.sizeHint());
    const QImage image = testing::render(badge);
    // Samples 3 px right of x = 8 at mid-height, where the dot is drawn; in the simulated state it
    // must be strong in red and low in blue.
    const QColor dot = image.pixelColor(8 + 3, image.height() / 2);
    EXPECT_GT(dot.red(), 200);
    EXPECT_LT(dot.blue(), 80);
}

TEST(MusicPanel, HeadlineAndDetailForEveryStatus) {
    struct Row {
        MusicStatus status;
        double delayS;
        const char* headline;
        const char* detail;
    };
    // Worked cases: 0.0123 s and 0.049 s go unmentioned, 0.05 s reads as 50 ms, and 0.1234 s reads
    // as 123 ms; while no sound is heard the 0.2 s delay is ignored.
    const Row rows[] = {
        // Below 50 ms the delay goes unmentioned.
        {MusicStatus::listening(true), 0.0123, "Listening to your computer",
         "Following the beat and how loud it gets. Nothing is recorded or leaves your computer."},
        {MusicStatus::listening(true), 0.05, "Listening to your computer",
         "Following the beat and how loud it gets, timed for your speakers' 50 ms delay. Nothing "
         "is recorded or leaves your computer."},
        {MusicStatus::listening(true), 0.049, "Listening to your computer",
         "Following the beat and how loud it gets. Nothing is recorded or leaves your computer."},
        {MusicStatus::listening(true), 0.1234, "Listening to your computer",
         "Following the beat and how loud it gets, timed for your speakers' 123 ms delay. "
         "Nothing is recorded or leaves your computer."},
        {MusicStatus::listening(false), 0.2, "Waiting for sound",
         "Play some music. If nothing happens, check that it plays through the default output "
         "device."},
        {MusicStatus::failed("Couldn't set up audio listening (error -1)."), 0,
         "Can't listen to audio",
         "Couldn't set up audio listening (error -1). Check that a sound server (PulseAudio or "
         "PipeWire) is running."},
        {MusicStatus::off(), 0, "Not listening",
         "Lumelo listens to what your computer plays to find the beat. Nothing is recorded or "
         "leaves your computer."},
    };
    MusicPanel panel;
    // A new panel starts in the not-listening state.
    EXPECT_EQ(panel.headline(), "Not listening");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.headline);
        // Rows run in order on one panel, so each status must replace every text the previous one
        // left.
        panel.setStatus(row.status, row.delayS);
        EXPECT_EQ(panel.headline(), QString::fromUtf8(row.headline));
        EXPECT_EQ(panel.detail(), QString::fromUtf8(row.detail));
        // Only a failure shows the warning symbol; every other status shows the waveform.
        EXPECT_EQ(panel.symbol(), row.status.kind == MusicStatus::Kind::failed
                                      ? "exclamationmark.triangle.fill"
                                      : "waveform");
    }
}

}  // namespace
}  // namespace lumelo
