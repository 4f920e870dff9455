#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "AgentConnections.h"
#include "AgentMonitor.h"
#include "LightChooser.h"
#include "SettingsTab.h"
#include "lumelo/light/CommandBurst.h"
#include "lumelo/light/GlowCommand.h"
#include "lumelo/light/GlowEngine.h"
#include "lumelo/ports/CommandSender.h"
#include "lumelo/ports/MotionPreference.h"
#include "lumelo/ports/MusicInput.h"
#include "lumelo/ports/NotificationCenter.h"
#include "lumelo/ports/ScreenSleepSource.h"
#include "lumelo/ports/TranscriptWatch.h"

namespace lumelo {

// The steps of launch and quit, in the order they run.
enum class LifecycleStep {
    wireCommands,
    setEngineCallbacks,
    reloadAll,
    createAgentMonitor,
    startEngine,
    syncMusic,
    observeScreens,
    stopMusic,
    shutdownEngine,
};

// The application's composition root: owns the engine, the agent
// connections and (created on first use) the agent monitor and the music
// listener, and wires them to each other and to the command channel.
// One per process; main thread only.
class AppModel {
  public:
    struct Services {
        NotificationCenter& notifications;
        HookFileStore& hookFileStore;
        // Where lumelo-hook is now; asked at every connect.
        std::function<std::filesystem::path()> hookToolPath;
        // The process's sender; launch installs the in-process handler. Optional.
        CommandSender* commandSender = nullptr;
        // Optional: without it the light ignores screen sleep.
        ScreenSleepSource* screens = nullptr;
        // Optional: without it the music effect runs without capture.
        MusicInputFactory makeMusic;
        // Optional: the chooser of the light inside the engine's driver;
        // without it the light never changes.
        LightChooser* light = nullptr;
        // Optional: runs a function once the events at hand are handled. With
        // it, the reloads a burst of changes asks for go out once, at its
        // end; without it, with every change.
        std::function<void(std::function<void()>)> atEndOfBurst;
        // Optional: writes the settings not written yet; run before readers
        // of the settings file are told to read it.
        std::function<void()> saveSettings;
        // Optional: without it a Claude Code turn that ended without a hook
        // shows until the session's next event or its lapse.
        TranscriptWatch* transcripts = nullptr;
        // Optional: the desktop's wish for reduced motion, which turns on
        // "Reduce flashing"; without it only the user's switch does.
        MotionPreference* motion = nullptr;
        // Optional: without it a session whose `ended` was lost lasts until
        // its lapse even when its agent is gone.
        AgentMonitor::AgentGone agentGone;
    };

    // The engine comes with its settings restored; the connections are read at once.
    AppModel(std::unique_ptr<GlowEngine> engine, Services services);
    ~AppModel();

    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    GlowEngine& engine() { return *engine_; }
    AgentConnections& connections() { return connections_; }
    // Null when the engine's light never changes.
    LightChooser* light() { return services_.light; }
    // Created on first use.
    AgentMonitor& agents();
    // Created on first use; null when no capture is available.
    MusicInput* music();

    // Shows and raises the main window; empty until a window exists.
    std::function<void()> showMainWindow;
    // Shows and raises the feedback window; empty until a window exists.
    std::function<void()> showFeedbackWindow;
    // Shows and raises the settings window on a tab (the last one shown when
    // none is given); empty until a window exists.
    std::function<void(std::optional<SettingsTab>)> showSettings;
    // Whether a tray icon keeps Lumelo in reach without a window; empty or
    // false without a user interface or a tray.
    std::function<bool()> showsTrayIcon;
    // Hears each launch and quit step just before it runs.
    std::function<void(LifecycleStep)> onLifecycleStep;

    void didFinishLaunching();
    void willTerminate();

    // Performs a command at once, after those received before it.
    void perform(const GlowCommand& command);
    void syncMusic();
    void scheduleWidgetReload();
    void stateChanged();

    // Seconds from the last brightness change to the widget reload it asks for.
    static constexpr double widgetReloadDelayS = 0.4;

  private:
    void step(LifecycleStep step);
    void reloadWidget();
    void reloadControl();
    void endOfBurst();
    void performNow(const GlowCommand& command);
    // A command notification: with `atEndOfBurst`, those of one burst are
    // performed together, as their net effect, once the burst is handled.
    void receive(const GlowCommand& command);
    void performReceived();

    std::unique_ptr<GlowEngine> engine_;
    Services services_;
    AgentConnections connections_;
    std::unique_ptr<MusicInput> music_;
    bool musicTried_ = false;
    std::unique_ptr<AgentMonitor> agents_;
    std::optional<Scheduler::TimerId> widgetReload_;
    // A burst's reloads are waiting for its end; shared with that work, so
    // it knows when the model went first.
    std::shared_ptr<bool> reloadsPending_ = std::make_shared<bool>(false);
    // Commands received and not performed yet; shared with the work that
    // performs them, so it knows when the model went first.
    std::shared_ptr<CommandBurst> received_ = std::make_shared<CommandBurst>();
    std::vector<NotificationCenter::ObserverId> commandObservers_;
    bool terminated_ = false;
    bool running_ = false;  // the engine's runner is meant to run
};

}  // namespace lumelo
