/*
 * Widget tests that run over a StillScene, a fixed level and light, with no running glow. They
 * cover the status-line rules, the main view's readout, sliders and the section under the picker,
 * the finish swatches shared between windows, the menu bar panel, the agents panel and the agents
 * settings page. Each test builds its own scene and sets the engine or the tool list before it
 * creates the widget under test, then changes the scene and checks the widget again. Tool lists
 * are written straight into the scene and announced by emitting changed() by hand.
 */
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include "../shots/StillScene.h"
#include "AgentConnections.h"
#include "Fixture.h"
#include "ui/controls/HardwareBadge.h"
#include "ui/controls/LabeledSlider.h"
#include "ui/controls/PowerToggle.h"
#include "ui/lid/FinishSwatch.h"
#include "ui/lid/LidStage.h"
#include "ui/lid/LiveLidView.h"
#include "ui/windows/AgentAttention.h"
#include "ui/windows/AgentSettings.h"
#include "ui/windows/AgentsPanel.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MenuBarPanel.h"
#include "ui/windows/MusicPanel.h"

namespace lumelo {
namespace {

using shots::StillScene;

// Row order matters. Off beats every effect and activity, only the agents effect reads the
// activity, and any other effect ignores it (breathe with needsYou still reads "Breathe is
// playing").
TEST(StatusLine, FirstMatchingRuleWins) {
    struct Row {
        bool on;
        GlowEffect effect;
        AgentActivity activity;
        const char* text;
    };
    const Row rows[] = {
        {false, GlowEffect::agents, AgentActivity::needsYou, "Logo off"},
        {false, GlowEffect::breathe, AgentActivity::idle, "Logo off"},
        {true, GlowEffect::steady, AgentActivity::working, "Glowing steadily"},
        {true, GlowEffect::music, AgentActivity::idle, "Moving to the music"},
        {true, GlowEffect::agents, AgentActivity::idle, "Waiting for your agents"},
        {true, GlowEffect::agents, AgentActivity::working, "Your agents are working"},
        {true, GlowEffect::agents, AgentActivity::needsYou, "An agent needs you"},
        {true, GlowEffect::breathe, AgentActivity::needsYou, "Breathe is playing"},
        {true, GlowEffect::pulse, AgentActivity::idle, "Pulse is playing"},
        {true, GlowEffect::heartbeat, AgentActivity::idle, "Heartbeat is playing"},
        {true, GlowEffect::candle, AgentActivity::idle, "Candle is playing"},
        {true, GlowEffect::beacon, AgentActivity::idle, "Beacon is playing"},
    };
    for (const Row& row : rows) {
        // Labels a failure with the expected text, since a plain loop index would not say which
        // row broke.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(statusLine(row.on, row.effect, row.activity), QString::fromUtf8(row.text));
    }
}

// The view is built only by make(), so a test can first set the engine, which the view reads on
// construction. The view is declared after the scene, so it is destroyed first, while the scene it
// refers to is still alive.
struct MainFixture {
    explicit MainFixture(double level = 0.5, shots::StillLight light = shots::StillLight::simulated)
        : scene(level, light) {}
    StillScene scene;
    std::unique_ptr<MainView> view;
    MainView& make() {
        view = std::make_unique<MainView>(*scene.bridge, *scene.finish, scene.agents, nullptr);
        return *view;
    }
};

TEST(MainView, ReadoutShowsLiveLevelAndStatus) {
    // A level of 0.456 shows as "46%", so the readout rounds rather than truncates.
    MainFixture f(0.456);
    f.scene.engine->setEffect(GlowEffect::breathe);
    MainView& view = f.make();
    EXPECT_EQ(view.readout()->levelText(), "46%");
    EXPECT_EQ(view.readout()->statusText(), "Breathe is playing");
    f.scene.engine->setOn(false);
    // The driver is switched off directly, as it is when the light is off. The live level then
    // reads 0.
    f.scene.driver->enabled_ = false;  // as the runner leaves it
    // In a still scene the readout does not refresh by itself; tick() makes it read the level and
    // status again.
    view.readout()->tick();
    EXPECT_EQ(view.readout()->levelText(), "0%");
    EXPECT_EQ(view.readout()->statusText(), "Logo off");
}

TEST(MainView, SectionUnderThePickerFollowsTheEffect) {
    MainFixture f;
    MainView& view = f.make();
    QSignalSpy musicShown(&view, &MainView::musicShown);
    // A widget with no opacity effect counts as fully opaque, 1.0.
    auto dim = [](QWidget* w) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        return effect ? effect->opacity() : 1.0;
    };

    // Steady has no speed, but the slider stays in place: it is shown, disabled and dimmed to 0.4
    // opacity.
    f.scene.engine->setEffect(GlowEffect::steady);
    EXPECT_FALSE(view.speedSlider()->isHidden());
    EXPECT_FALSE(view.speedSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(dim(view.speedSlider()), 0.4);

    f.scene.engine->setEffect(GlowEffect::breathe);
    EXPECT_TRUE(view.speedSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(dim(view.speedSlider()), 1.0);
    EXPECT_TRUE(view.musicPanel()->isHidden());
    EXPECT_TRUE(view.agentsPanel()->isHidden());

    // Music swaps the slider for the music panel and announces this exactly once.
    f.scene.engine->setEffect(GlowEffect::music);
    EXPECT_TRUE(view.speedSlider()->isHidden());
    EXPECT_FALSE(view.musicPanel()->isHidden());
    EXPECT_EQ(musicShown.count(), 1);

    f.scene.engine->setEffect(GlowEffect::agents);
    EXPECT_TRUE(view.musicPanel()->isHidden());
    EXPECT_FALSE(view.agentsPanel()->isHidden());
}

// The spy is attached only after construction, yet it still counts one signal after processEvents.
// The view must therefore send it from the event loop rather than from its constructor.
TEST(MainView, OpenedOnTheMusicEffectAsksForTheListener) {
    MainFixture f;
    f.scene.engine->setEffect(GlowEffect::music);
    MainView& view = f.make();
    QSignalSpy musicShown(&view, &MainView::musicShown);
    QCoreApplication::processEvents();
    EXPECT_EQ(musicShown.count(), 1);
}

// 0.42 shows as "42%" and a speed of 1.5 shows as "1.5×". Dragging the slider to 0 sets the engine
// to 0.05, not 0, so brightness has a 5% floor.
TEST(MainView, SlidersShowAndSetTheEngine) {
    MainFixture f;
    f.scene.engine->setBrightness(0.42);
    f.scene.engine->setSpeed(1.5);
    MainView& view = f.make();
    EXPECT_EQ(view.brightnessSlider()->valueText(), "42%");
    EXPECT_EQ(view.speedSlider()->valueText(), "1.5×");
    view.brightnessSlider()->slider()->setValue(0);
    EXPECT_DOUBLE_EQ(f.scene.engine->brightness(), 0.05);
    EXPECT_EQ(view.brightnessSlider()->valueText(), "5%");
}

TEST(MainView, NoticeAndBadgeFollowTheDriver) {
    // Runs once with the simulated light and once with hardware; the notice is hidden only with
    // hardware.
    for (bool hardware : {false, true}) {
        MainFixture f(0.5, hardware ? shots::StillLight::hardware : shots::StillLight::simulated);
        MainView& view = f.make();
        EXPECT_EQ(view.notice()->isHidden(), hardware);
        EXPECT_EQ(view.badge()->text(), hardware ? "Connected" : "Simulated");
    }
}

TEST(Finish, SwatchChangesTheLidInEveryWindow) {
    MainFixture f;
    MainView& view = f.make();
    // A second window on the same finish shows that one swatch click changes every lid, not only
    // the clicked view's.
    MenuBarPanel panel(*f.scene.bridge, *f.scene.finish, {});
    ASSERT_EQ(view.swatches().size(), 2u);
    EXPECT_EQ(view.swatches()[0]->accessibleName(), "Space Black");
    EXPECT_EQ(view.swatches()[1]->toolTip(), "Silver");
    EXPECT_TRUE(view.swatches()[0]->isChosen());

    view.swatches()[1]->click();
    // The choice is stored under "finish" as "silver", and the chosen mark moves from the first
    // swatch to the second.
    EXPECT_EQ(f.scene.store.stringValue("finish"), "silver");
    EXPECT_TRUE(view.swatches()[1]->isChosen());
    EXPECT_FALSE(view.swatches()[0]->isChosen());
    EXPECT_EQ(view.lidStage()->lid()->finish(), LidFinish::silver);
    EXPECT_EQ(panel.lidStage()->lid()->finish(), LidFinish::silver);
}

TEST(MenuBarPanel, IsDarkAndThreeHundredTwentyWide) {
    StillScene scene(0.5);
    MenuBarPanel panel(*scene.bridge, *scene.finish, {});
    const QImage image = testing::render(panel);
    EXPECT_EQ(panel.width(), 320);
    // Samples the horizontal centre (160 of 320), 3 px above the bottom edge; a value under 0.25
    // counts as dark.
    EXPECT_LT(QColor(image.pixel(160, panel.height() - 3)).valueF(), 0.25);
}

// The id doubles as the display name, and the hook path is built as "~/.<id>/hooks". The trailing
// flag and lists are left false and empty.
AgentToolState tool(const char* id, bool connected, bool installed,
                    AgentActivity activity = AgentActivity::idle, const char* error = "") {
    return {id,    id, connected, installed, activity, error, QString("~/.%1/hooks").arg(id),
            false, {}, {}};
}

TEST(AgentsPanel, RowsShowDotWordButtonAndError) {
    StillScene scene(0.5);
    // Five tools, one for each dot colour, status word and button state the panel can show; they
    // are set before the panel reads them.
    scene.agents.tools_ = {tool("a", true, true, AgentActivity::working),
                           tool("b", true, false, AgentActivity::needsYou), tool("c", true, true),
                           tool("d", false, true),
                           tool("e", false, false, AgentActivity::idle, "Couldn't write.")};
    AgentsPanel panel(scene.agents);
    panel.setAutoFillBackground(true);
    // Laid out at a fixed width of 296 and at the height the panel asks for, so dot positions are
    // stable for sampling.
    panel.resize(296, panel.sizeHint().height());
    const QImage image = testing::render(panel);
    struct Row {
        const char* word;
        const char* button;
        bool enabled;
        QColor dot;
        const char* help;
    };
    // A tool that is installed but not connected shows no status word. A tool that is not
    // installed gets a disabled Connect button.
    const Row rows[] = {
        {"Working", "Disconnect", true, QColor(48, 209, 89),
         "Remove Lumelo's hooks from ~/.a/hooks"},
        {"Needs you", "Disconnect", true, QColor(255, 158, 10),
         "Remove Lumelo's hooks from ~/.b/hooks"},
        {"Idle", "Disconnect", true, QColor(255, 255, 255, 128),
         "Remove Lumelo's hooks from ~/.c/hooks"},
        {"", "Connect", true, QColor(255, 255, 255, 51), "Add Lumelo's hooks to ~/.d/hooks"},
        {"Not installed", "Connect", false, QColor(255, 255, 255, 51),
         "Add Lumelo's hooks to ~/.e/hooks"},
    };
    ASSERT_EQ(panel.rows().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const AgentsPanel::Row& row = panel.rows()[i];
        EXPECT_EQ(row.status->text(), QString::fromUtf8(rows[i].word));
        EXPECT_EQ(row.button->text(), rows[i].button);
        EXPECT_EQ(row.button->isEnabled(), rows[i].enabled);
        EXPECT_EQ(row.button->toolTip(), rows[i].help);
        // The dot as drawn over the card: compare its brightness and hue.
        const QColor drawn = image.pixelColor(row.dot->geometry().center());
        const QColor want = rows[i].dot;
        // Opaque dots are compared by hue alone. Translucent white is compared by value, as the
        // alpha blend over the card: at alpha 128/255 ≈ 0.5 over a card of 0.1, about 0.55.
        if (want.alpha() == 255) {
            EXPECT_NEAR(drawn.hueF(), want.hueF(), 0.03);
        } else {
            // White at that opacity over the card.
            const double card =
                image.pixelColor(row.dot->geometry().center() - QPoint(6, 0)).valueF();
            EXPECT_NEAR(drawn.valueF(), want.alphaF() + (1 - want.alphaF()) * card, 0.04);
        }
    }
    // An empty error hides the error label; only the fifth tool has one.
    EXPECT_TRUE(panel.rows()[0].error->isHidden());
    EXPECT_FALSE(panel.rows()[4].error->isHidden());
    EXPECT_EQ(panel.rows()[4].error->text(), "Couldn't write.");
}

TEST(AgentSettings, StatusLinesButtonsAndAgentsModeButton) {
    StillScene scene(0.5);
    // Rows are created from this list when the pane is built; later changes replace entries in
    // place, so indices keep matching rows.
    scene.agents.tools_ = {tool("claude", true, true, AgentActivity::needsYou),
                           tool("codex", false, true), tool("opencode", false, false),
                           tool("x", true, false, AgentActivity::idle, "Couldn't read.")};
    scene.agents.tools_[0].hookPath = "~/.claude/settings.json";
    scene.agents.tools_[1].hookPath = "~/.codex/hooks.json";
    AgentSettings pane(scene.agents, *scene.bridge, scene.store);
    const auto& rows = pane.rows();
    ASSERT_EQ(rows.size(), 4u);
    // A connected tool's line joins "Connected" and its activity with " · ". A tool that is not
    // connected shows its hook path instead.
    EXPECT_EQ(rows[0]->statusLine(), "Connected · needs you");
    EXPECT_EQ(rows[1]->statusLine(), "Not connected · ~/.codex/hooks.json");
    EXPECT_EQ(rows[2]->statusLine(), "Not installed");
    EXPECT_FALSE(rows[2]->button()->isEnabled());
    EXPECT_EQ(rows[3]->statusLine(), "Connected · idle");
    EXPECT_EQ(rows[3]->button()->text(), "Disconnect");
    EXPECT_TRUE(rows[3]->button()->isEnabled());
    EXPECT_EQ(rows[3]->error(), "Couldn't read.");
    EXPECT_TRUE(rows[0]->error().isEmpty());
    EXPECT_TRUE(rows[0]->hint().isEmpty());

    // A Codex that does not run Lumelo's hooks yet says how to let it.
    scene.agents.tools_[1] = tool("codex", true, true);
    // A tool that is connected but awaiting trust gets its own status line and the trust hint. A
    // tool's notice becomes its hint.
    scene.agents.tools_[1].awaitingTrust = true;
    scene.agents.tools_[2] = tool("opencode", false, true);
    scene.agents.tools_[2].notice = "Moved.";
    emit scene.agents.changed();
    EXPECT_EQ(rows[1]->statusLine(), "Connected · not yet trusted in Codex");
    EXPECT_EQ(rows[1]->hint().toStdString(), trustHint(AgentTool::codex));
    EXPECT_EQ(rows[2]->hint(), "Moved.");

    // Sessions on other machines say where they wait, in the pane and the panel.
    scene.agents.tools_[0].waitingHosts = {"", "devbox"};
    scene.agents.tools_[2].waitingHosts = {"build"};
    emit scene.agents.changed();
    EXPECT_EQ(rows[0]->statusLine(), "Connected · needs you here and on devbox");
    EXPECT_EQ(rows[2]->statusLine(), "Needs you on build");
    EXPECT_EQ(agent_text::statusWord(scene.agents.tools_[0]), "Needs you here and on devbox");
    EXPECT_EQ(agent_text::statusWord(scene.agents.tools_[2]), "Needs you on build");

    EXPECT_FALSE(pane.useAgentsButton()->isHidden());
    // The button hides once the effect is agents, through the engine's effect signal rather than
    // the click itself.
    pane.useAgentsButton()->click();
    EXPECT_EQ(scene.engine->effect(), GlowEffect::agents);
    EXPECT_TRUE(pane.useAgentsButton()->isHidden());

    // Off by default. One click stores true, read back through the same static accessor.
    EXPECT_FALSE(pane.notifySwitch()->isChecked()) << "no notifications until asked for";
    pane.notifySwitch()->click();
    EXPECT_TRUE(AgentAttention::notifies(scene.store));
}

}  // namespace
}  // namespace lumelo
