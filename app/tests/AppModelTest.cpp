/*
 * Drives one AppModel built on a VirtualScheduler and fakes through launch, quit, commands, bus
 * notifications, screen sleep, reduced motion and agent reports. Each test checks the outcome in a
 * shared log, in the notifications posted, or in the engine's state. makeModel must run before
 * anything touches model. It hands the engine a RecordingDriver, so fades and holds are only
 * counted while every other driver command goes into the log beside lifecycle steps and music
 * calls. Time moves only when a test calls advanceBy, so debounce windows and wake delays are
 * checked at exact instants.
 */
#include "AppModel.h"

#include <gtest/gtest.h>

#include "Fakes.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/light/RecordingDriver.h"
#include "lumelo/light/SimulatedDriver.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

// Gives each lifecycle step the name the log compares against; every listed case returns, so the
// trailing "?" is reached only for a value outside the listed enumerators.
std::string describe(LifecycleStep step) {
    switch (step) {
        case LifecycleStep::wireCommands:
            return "wireCommands";
        case LifecycleStep::setEngineCallbacks:
            return "setEngineCallbacks";
        case LifecycleStep::reloadAll:
            return "reloadAll";
        case LifecycleStep::createAgentMonitor:
            return "createAgentMonitor";
        case LifecycleStep::startEngine:
            return "startEngine";
        case LifecycleStep::syncMusic:
            return "syncMusic";
        case LifecycleStep::observeScreens:
            return "observeScreens";
        case LifecycleStep::stopMusic:
            return "stopMusic";
        case LifecycleStep::shutdownEngine:
            return "shutdownEngine";
    }
    return "?";
}

// One model on virtual time with fakes around it; `log` collects lifecycle
// steps, music calls and driver commands in the order they happen.
class AppModelTest : public ::testing::Test {
  protected:
    // Both hooks are optional. With atEndOfBurst left empty, commands and notifications act at
    // once. A test that passes a collector instead gets each burst's deferred work back as a
    // function it runs when it chooses.
    void makeModel(std::function<void(std::function<void()>)> atEndOfBurst = {},
                   std::function<void()> saveSettings = {}) {
        auto driver = std::make_unique<RecordingDriver>(
            std::make_unique<SimulatedDriver>(scheduler.clock()), scheduler.clock(),
            [this](const DriverCommand& command) {
                // Fades and holds flow continuously while an effect runs, so logging them would
                // swamp the step order. Counting them still lets the sleep and burst tests see
                // whether the light moved.
                if (command.kind == DriverCommand::Kind::fade ||
                    command.kind == DriverCommand::Kind::hold) {
                    ++motions;
                } else {
                    log.push_back("driver." + command.describe());
                }
            });
        auto engine =
            std::make_unique<GlowEngine>(std::move(driver), defaults, scheduler.clock(), scheduler);
        // The engine's unique_ptr is moved into the model, so model.reset() takes the engine and
        // driver with it. Every music object that makeMusic creates writes its start and stop
        // calls into the same log, which is how the launch test finds music.start between
        // syncMusic and observeScreens.
        model = std::make_unique<AppModel>(
            std::move(engine),
            AppModel::Services{
                .notifications = center,
                .hookFileStore = files,
                .hookToolPath = [] { return std::filesystem::path("/opt/lumelo-hook"); },
                .commandSender = &sender,
                .screens = &screens,
                .makeMusic = [this](auto,
                                    auto) { return std::make_unique<testing::FakeMusic>(log); },
                .atEndOfBurst = std::move(atEndOfBurst),
                .saveSettings = std::move(saveSettings),
                .motion = &motion});
        // Set only after construction, so steps taken inside the constructor could not reach this
        // hook; the logged order begins with didFinishLaunching.
        model->onLifecycleStep = [this](LifecycleStep step) { log.push_back(describe(step)); };
    }

    // For each post with the given name, collects its "kind" text, or "all" when the post carries
    // none, so an unkinded reload counts as a reload of every kind.
    std::vector<std::string> postsNamed(std::string_view name) const {
        std::vector<std::string> kinds;
        for (const auto& post : center.posts()) {
            if (post.name == name) {
                auto* kind = notificationText(post.info, "kind");
                kinds.push_back(kind ? *kind : "all");
            }
        }
        return kinds;
    }

    VirtualScheduler scheduler{100};
    MemorySettingsStore defaults;
    LocalNotificationCenter center;
    CommandSender sender{{}};
    testing::FakeHookFileStore files;
    testing::FakeScreens screens;
    // The desktop's reduced-motion wish, told by the test.
    struct : MotionPreference {
        void setHandler(std::function<void(bool)> handler) override { tell = std::move(handler); }
        // The model stores its handler here; a test calls tell to act as the desktop, and the
        // handler is expected to be cleared when the model is destroyed.
        std::function<void(bool)> tell;
    } motion;
    std::vector<std::string> log;
    int motions = 0;  // fades and holds given to the driver
    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelTest, LaunchAndQuitRunTheirStepsInOrder) {
    // Launch with the light on and the music effect. The log must show the whole step order with
    // the music started inside syncMusic, one unkinded reload of each sort, and a handler in the
    // sender. Quitting twice must log the stop sequence only once, ending with the driver
    // restoring system behaviour.
    defaults.setValue("isOn", true);
    defaults.setValue("effect", std::string("music"));
    makeModel();
    model->didFinishLaunching();
    EXPECT_EQ(log, (std::vector<std::string>{"wireCommands", "setEngineCallbacks", "reloadAll",
                                             "createAgentMonitor", "startEngine", "syncMusic",
                                             "music.start", "observeScreens"}));
    EXPECT_EQ(postsNamed(bus::reloadControlsNotification), std::vector<std::string>{"all"});
    EXPECT_EQ(postsNamed(bus::reloadTimelinesNotification), std::vector<std::string>{"all"});
    EXPECT_TRUE(sender.hasHandler());

    scheduler.advanceBy(3);
    log.clear();
    model->willTerminate();
    model->willTerminate();  // a second quit request changes nothing
    EXPECT_EQ(log, (std::vector<std::string>{"stopMusic", "music.stop", "shutdownEngine",
                                             "driver.restoreSystemBehavior()"}));
}

TEST_F(AppModelTest, LaunchWithAnotherEffectNeverStartsTheMusic) {
    defaults.setValue("isOn", true);
    defaults.setValue("effect", std::string("breathe"));
    makeModel();
    model->didFinishLaunching();
    // syncMusic stops the music for any other effect, so launch logs one music.stop and no start;
    // only a later switch to the music effect starts it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "music.start"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "music.stop"), 1);
    log.clear();
    model->perform(GlowCommand::effect(GlowEffect::music));
    EXPECT_EQ(log, std::vector<std::string>{"music.start"});
}

TEST_F(AppModelTest, QuitWithTheLightOffLeavesItAlone) {
    defaults.setValue("isOn", false);
    makeModel();
    model->didFinishLaunching();
    scheduler.advanceBy(2);
    log.clear();
    model->willTerminate();
    // With the light off at quit, the driver is never asked to restore system behaviour.
    EXPECT_EQ(std::count(log.begin(), log.end(), "driver.restoreSystemBehavior()"), 0);
}

TEST_F(AppModelTest, BrightnessReloadsTheWidgetOnceAfterTheLastChange) {
    makeModel();
    model->didFinishLaunching();
    center.clearPosts();
    // Ten changes 0.1 apart each restart the timeline reload's wait, so none fires during the
    // loop. After the loop, 0.1 has passed since the last change; 0.299 more makes 0.399 with
    // still no reload, and 0.002 more makes 0.401, when exactly one widget reload appears.
    // Brightness never reloads the power control.
    for (int i = 0; i < 10; ++i) {
        model->perform(GlowCommand::brightness(30 + i));
        scheduler.advanceBy(0.1);
    }
    EXPECT_TRUE(postsNamed(bus::reloadTimelinesNotification).empty());
    scheduler.advanceBy(0.299);
    EXPECT_TRUE(postsNamed(bus::reloadTimelinesNotification).empty());
    scheduler.advanceBy(0.002);
    EXPECT_EQ(postsNamed(bus::reloadTimelinesNotification),
              std::vector<std::string>{bus::widgetKind});
    EXPECT_TRUE(postsNamed(bus::reloadControlsNotification).empty());

    // Power and effect commands reload at once, one power-control and one widget reload for each
    // command: three of each for three commands.
    center.clearPosts();
    model->perform(GlowCommand::setOn(false));
    model->perform(GlowCommand::setOn(true));
    model->perform(GlowCommand::effect(GlowEffect::candle));
    EXPECT_EQ(postsNamed(bus::reloadControlsNotification),
              (std::vector<std::string>(3, bus::powerControlKind)));
    EXPECT_EQ(postsNamed(bus::reloadTimelinesNotification),
              (std::vector<std::string>(3, bus::widgetKind)));
}

TEST_F(AppModelTest, ABurstOfChangesAsksForItsReloadsOnceAfterTheSettingsAreWritten) {
    // later takes the place of a scheduler, so the test itself decides when a burst ends.
    std::vector<std::function<void()>> later;
    int saves = 0;
    makeModel([&](std::function<void()> work) { later.push_back(std::move(work)); },
              [&] { ++saves; });
    model->didFinishLaunching();
    center.clearPosts();
    // 2000 commands post nothing and ask for just one piece of deferred work. Running it posts one
    // kinded reload of each sort, and the settings have been saved at least once.
    for (int i = 0; i < 1000; ++i) {
        model->perform(GlowCommand::toggle());
        model->perform(GlowCommand::effect(i % 2 ? GlowEffect::candle : GlowEffect::pulse));
    }
    EXPECT_TRUE(center.posts().empty());
    ASSERT_EQ(later.size(), 1u);
    later.front()();
    EXPECT_EQ(postsNamed(bus::reloadControlsNotification),
              std::vector<std::string>{bus::powerControlKind});
    EXPECT_EQ(postsNamed(bus::reloadTimelinesNotification),
              std::vector<std::string>{bus::widgetKind});
    EXPECT_GE(saves, 1);

    // The next burst asks again; work left over from a model that is gone does nothing.
    model->perform(GlowCommand::toggle());
    // The test passes only if running the stale work after reset() is harmless.
    ASSERT_EQ(later.size(), 2u);
    model.reset();
    later.back()();
}

TEST_F(AppModelTest, ABurstOfCommandNotificationsActsOnceAtItsEndInTheOrderTheyCame) {
    std::vector<std::function<void()>> later;
    defaults.setValue("isOn", true);
    makeModel([&](std::function<void()> work) { later.push_back(std::move(work)); });
    model->didFinishLaunching();
    auto& engine = model->engine();
    auto post = [&](const char* name) {
        center.post(std::string(bus::commandNotificationPrefix) + name);
    };
    // Every round ends with off, so the last values win: off, candle and brightness 40, which the
    // engine holds as 0.4.
    for (int i = 0; i < 1000; ++i) {
        post("toggle");
        post("effect.candle");
        post("brightness.40");
        post("off");
    }
    EXPECT_TRUE(engine.isOn().get());  // nothing acted yet
    ASSERT_EQ(later.size(), 1u);       // the burst's one piece of work
    const int motionsBefore = motions;
    later.front()();
    EXPECT_FALSE(engine.isOn().get());
    EXPECT_EQ(engine.effect().get(), GlowEffect::candle);
    EXPECT_EQ(engine.brightness().get(), 0.4);
    // Three units of time let the single switch's fades play out before they are counted.
    scheduler.advanceBy(3);
    EXPECT_LT(motions - motionsBefore, 20);  // one switch of the light, not thousands

    // A command performed at once (the bus object, the tray) comes after
    // those received before it.
    post("toggle");
    post("effect.pulse");
    // Worked trace: the light is off, the queued toggle turns it on, effect.pulse sets pulse, and
    // then the direct setOn(false) turns it off. Had the direct command gone first, the toggle
    // would have left the light on.
    model->perform(GlowCommand::setOn(false));
    EXPECT_FALSE(engine.isOn().get());
    EXPECT_EQ(engine.effect().get(), GlowEffect::pulse);

    // Received but not performed when quitting: saved all the same, and the
    // music is not started on the way out.
    post("effect.music");
    log.clear();
    model->willTerminate();
    // The queued effect.music is flushed into the saved settings. As the effect.beacon row below
    // shows, choosing an effect switches the light on, so isOn is saved true although setOn(false)
    // was the last command performed.
    EXPECT_EQ(defaults.stringValue("effect"), "music");
    EXPECT_EQ(defaults.boolValue("isOn"), true);
    EXPECT_EQ(std::count(log.begin(), log.end(), "music.start"), 0);

    // Work left over from a model that is gone does nothing.
    post("toggle");
    model.reset();
    // Every deferred piece of work runs after the model is gone, including any asked for by the
    // last toggle.
    for (const auto& work : later) {
        work();
    }
}

// atEndOfBurst is empty here, so each post acts before center.post returns and the row's check can
// follow at once. The rows depend on the ones before them: toggle after off turns the light on,
// and the second off comes just before effect.beacon, so that row also proves that an effect
// switches the light on.
TEST_F(AppModelTest, ObservedCommandNotificationsDriveTheEngine) {
    makeModel();
    model->didFinishLaunching();
    auto& engine = model->engine();
    struct Row {
        const char* name;
        std::function<bool()> holds;
    };
    const Row rows[] = {
        {"off", [&] { return !engine.isOn().get(); }},
        {"toggle", [&] { return engine.isOn().get(); }},
        {"brightness.20", [&] { return engine.brightness().get() == 0.2; }},
        {"effect.candle", [&] { return engine.effect().get() == GlowEffect::candle; }},
        {"brightness.100", [&] { return engine.brightness().get() == 1.0; }},
        {"off", [&] { return !engine.isOn().get(); }},
        {"effect.beacon",
         [&] { return engine.effect().get() == GlowEffect::beacon && engine.isOn(); }},
        {"on", [&] { return engine.isOn().get(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        center.post(std::string(bus::commandNotificationPrefix) + row.name);
        EXPECT_TRUE(row.holds());
    }
    // Names outside the observed sixteen reach the app only by URL or in-process.
    center.post(std::string(bus::commandNotificationPrefix) + "brightness.37");
    center.post(std::string(bus::commandNotificationPrefix) + "effect.Candle");
    // Both posts were ignored: brightness and effect keep the values from the last rows.
    EXPECT_EQ(engine.brightness().get(), 1.0);
    EXPECT_EQ(engine.effect().get(), GlowEffect::beacon);

    // Performed directly, 1% is raised to the 5% floor, which reads back as 0.05.
    model->perform(GlowCommand::brightness(1));
    EXPECT_EQ(engine.brightness().get(), 0.05);
    sender.send(GlowCommand::brightness(37));  // in-process: performed before send returns
    EXPECT_EQ(engine.brightness().get(), 0.37);

    int shown = 0;
    // open reaches the app only through showMainWindow, which is counted here.
    model->showMainWindow = [&] { ++shown; };
    model->perform(GlowCommand::open());
    EXPECT_EQ(shown, 1);
}

TEST_F(AppModelTest, ScreensSleepingStopsTheLightAndWakingResumesIt) {
    defaults.setValue("effect", std::string("breathe"));
    makeModel();
    model->didFinishLaunching();
    scheduler.advanceBy(5);
    ASSERT_TRUE(screens.sleep && screens.wake);
    screens.sleep();
    const int atSleep = motions;
    scheduler.advanceBy(60);
    EXPECT_EQ(motions, atSleep);  // the runner is gone
    screens.wake();
    scheduler.advanceBy(1.49);
    EXPECT_EQ(motions, atSleep);
    scheduler.advanceBy(5);
    EXPECT_GT(motions, atSleep);
    EXPECT_NE(std::find(log.begin(), log.end(), "driver.displayDidChange(isAwake: false)"),
              log.end());
}

TEST_F(AppModelTest, TheDesktopsWishForReducedMotionReachesTheEngine) {
    makeModel();
    // The handler is registered during construction, before didFinishLaunching runs.
    ASSERT_TRUE(motion.tell);
    motion.tell(true);
    EXPECT_TRUE(model->engine().flashingReduced());
    EXPECT_FALSE(model->engine().reduceFlashing().get()) << "the user's switch stays theirs";
    motion.tell(false);
    EXPECT_FALSE(model->engine().flashingReduced());
    model.reset();
    EXPECT_FALSE(motion.tell) << "nobody left to tell";
}

// The report travels as an agentNotification with source, state and session texts; the test
// expects state waiting to map to needsYou on the engine.
TEST_F(AppModelTest, AgentActivityReachesTheEngine) {
    makeModel();
    model->didFinishLaunching();
    center.post(bus::agentNotification, {{"source", std::string("claude")},
                                         {"state", std::string("waiting")},
                                         {"session", std::string("s")}});
    EXPECT_EQ(model->engine().agentActivity().get(), AgentActivity::needsYou);
}

// The connected set is read once at construction and read again only when
// connectionsChangedNotification arrives after launch. Connecting a tool installs it with the path
// that hookToolPath returns.
TEST_F(AppModelTest, ConnectionsAreReadAtCreationAndOnAnnouncement) {
    files.connected = {AgentTool::codex};
    makeModel();
    EXPECT_EQ(model->connections().connected().get(), std::set<AgentTool>{AgentTool::codex});
    model->didFinishLaunching();
    files.connected = {AgentTool::claude};
    center.post(bus::connectionsChangedNotification);
    EXPECT_EQ(model->connections().connected().get(), std::set<AgentTool>{AgentTool::claude});
    model->connections().setConnected(AgentTool::opencode, true);
    EXPECT_EQ(files.installedWith.at(AgentTool::opencode), "/opt/lumelo-hook");
}

}  // namespace
}  // namespace lumelo
