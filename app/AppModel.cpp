/*
 * Wires the glow engine to the command channel, notifications, screens, light chooser, music and
 * agent monitor, and drives launch and quit. didFinishLaunching installs the handlers, posts full
 * reloads, creates the agent monitor, starts the engine, syncs music and observes screens;
 * willTerminate runs once, performing commands still queued before shutting the engine down. With
 * atEndOfBurst, commands and state changes of one burst are gathered and handled once at its end;
 * the deferred work holds the shared state weakly, so it does nothing once the model is gone.
 * Settings are saved before every reload notification.
 */
#include "AppModel.h"

#include "lumelo/contract/BusNames.h"

namespace lumelo {

AppModel::AppModel(std::unique_ptr<GlowEngine> engine, Services services)
    : engine_(std::move(engine)),
      services_(std::move(services)),
      connections_(services_.hookFileStore, services_.hookToolPath) {
    connections_.refresh();
    if (services_.motion) {
        services_.motion->setHandler(
            [this](bool reduced) { engine_->setDesktopReducesMotion(reduced); });
    }
}

AppModel::~AppModel() {
    // Every handler the model installed captures this, so each is cleared or removed here.
    for (auto id : commandObservers_) {
        services_.notifications.removeObserver(id);
    }
    if (widgetReload_) {
        engine_->scheduler().cancel(*widgetReload_);
    }
    if (services_.commandSender) {
        services_.commandSender->setHandler(nullptr);
    }
    if (services_.screens) {
        services_.screens->setHandlers(nullptr, nullptr);
    }
    if (services_.motion) {
        services_.motion->setHandler(nullptr);
    }
    if (services_.light) {
        services_.light->onSwitch = nullptr;
    }
}

AgentMonitor& AppModel::agents() {
    if (!agents_) {
        // The engine's agent activity follows the monitor's overall activity through onChange.
        agents_ = std::make_unique<AgentMonitor>(
            services_.notifications, engine_->scheduler(), engine_->clock(),
            [this](AgentActivity activity) { engine_->setAgentActivity(activity); },
            services_.transcripts, services_.agentGone);
        // Hooks running (Codex's) prove the user trusted them: show it.
        agents_->observeRefresh([this] {
            for (const auto& [tool, summary] : agents_->perTool()) {
                // One refresh rereads every tool, so the first running session of a tool awaiting
                // trust is enough.
                if (summary.sessions > 0 && connections_.isAwaitingTrust(tool)) {
                    connections_.refresh();
                    return;
                }
            }
        });
    }
    return *agents_;
}

MusicInput* AppModel::music() {
    // musicTried_ is set even when the factory returns null, so the factory runs at most once.
    if (!musicTried_ && services_.makeMusic) {
        musicTried_ = true;
        music_ =
            services_.makeMusic([this](double strength) { engine_->registerBeat(strength); },
                                [this](double loudness) { engine_->setMusicLoudness(loudness); });
    }
    return music_.get();
}

void AppModel::step(LifecycleStep step) {
    if (onLifecycleStep) {
        onLifecycleStep(step);
    }
}

void AppModel::didFinishLaunching() {
    step(LifecycleStep::wireCommands);
    if (services_.commandSender) {
        services_.commandSender->setHandler(
            [this](const GlowCommand& command) { perform(command); });
    }
    commandObservers_.push_back(services_.notifications.addObserver(
        bus::connectionsChangedNotification,
        [this](const NotificationInfo&) { connections_.refresh(); }));
    for (const auto& command : GlowCommand::all()) {
        commandObservers_.push_back(services_.notifications.addObserver(
            command.notificationName(),
            [this, command](const NotificationInfo&) { receive(command); }));
    }

    step(LifecycleStep::setEngineCallbacks);
    engine_->setOnBrightnessChange([this] { scheduleWidgetReload(); });
    engine_->setOnStateChange([this] { stateChanged(); });

    step(LifecycleStep::reloadAll);
    services_.notifications.post(bus::reloadControlsNotification);
    services_.notifications.post(bus::reloadTimelinesNotification);

    step(LifecycleStep::createAgentMonitor);
    agents();

    step(LifecycleStep::startEngine);
    if (services_.light) {
        // A new light starts from its own level: play the effect on from there.
        services_.light->onSwitch = [this] {
            // running_ is false while the screens sleep and after quit, so a light switch then
            // does not restart the effect.
            if (running_) {
                engine_->start();
            }
        };
    }
    running_ = true;
    engine_->start();

    step(LifecycleStep::syncMusic);
    syncMusic();

    step(LifecycleStep::observeScreens);
    if (services_.screens) {
        services_.screens->setHandlers(
            [this] {
                running_ = false;
                engine_->displayWillSleep();
            },
            [this] {
                running_ = true;
                if (services_.light) {
                    services_.light->recheck();
                }
                engine_->displayDidWake();
            });
    }
}

void AppModel::willTerminate() {
    // A second call returns at once.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    // Commands that arrived before the signal still count (they are saved),
    // but no longer start the music.
    performReceived();
    step(LifecycleStep::stopMusic);
    if (auto* listener = music()) {
        listener->stop();
    }
    step(LifecycleStep::shutdownEngine);
    running_ = false;
    engine_->shutdown();
    if (services_.saveSettings) {
        services_.saveSettings();
    }
}

void AppModel::perform(const GlowCommand& command) {
    // Queued commands are performed first, keeping the order in which they arrived.
    performReceived();  // those that came before go first
    performNow(command);
}

void AppModel::performNow(const GlowCommand& command) {
    // Open goes to the window, not the engine; before a window exists it does nothing.
    if (command.kind() == GlowCommand::Kind::open) {
        if (showMainWindow) {
            showMainWindow();
        }
        return;
    }
    engine_->perform(command);
}

void AppModel::receive(const GlowCommand& command) {
    if (!services_.atEndOfBurst) {
        performNow(command);
        return;
    }
    // Only the first command of a burst schedules the end-of-burst work; later ones just join the
    // queue.
    const bool first = received_->empty();
    received_->add(command);
    if (first) {
        // If the model is destroyed first, received_ is freed and lock() fails, so the callback
        // does nothing.
        services_.atEndOfBurst([this, received = std::weak_ptr<CommandBurst>(received_)] {
            if (received.lock()) {
                performReceived();
            }
        });
    }
}

void AppModel::performReceived() {
    if (received_->empty()) {
        return;
    }
    for (const auto& command : received_->take()) {
        performNow(command);
    }
}

void AppModel::syncMusic() {
    auto* listener = music();
    if (!listener) {
        return;
    }
    // The listener runs only while not terminated, the light is on and the effect is music.
    if (!terminated_ && engine_->isOn().get() && engine_->effect().get() == GlowEffect::music) {
        listener->start();
    } else {
        listener->stop();
    }
}

void AppModel::scheduleWidgetReload() {
    auto& scheduler = engine_->scheduler();
    // Each brightness change restarts the 0.4 s delay: changes at 0 s and 0.3 s give one reload at
    // 0.7 s.
    if (widgetReload_) {
        scheduler.cancel(*widgetReload_);
    }
    widgetReload_ = scheduler.schedule(widgetReloadDelayS, [this] {
        // Cleared before reloading, so a later reschedule does not cancel a timer that already
        // fired.
        widgetReload_.reset();
        reloadWidget();
    });
}

void AppModel::stateChanged() {
    if (services_.light) {
        services_.light->recheck();
    }
    syncMusic();
    if (!services_.atEndOfBurst) {
        reloadControl();
        reloadWidget();
        return;
    }
    // At most one end-of-burst reload waits at a time.
    if (*reloadsPending_) {
        return;
    }
    *reloadsPending_ = true;
    services_.atEndOfBurst([this, pending = std::weak_ptr<bool>(reloadsPending_)] {
        // Skips the reload when the model is gone or the flag was already cleared.
        if (auto alive = pending.lock(); alive && *alive) {
            endOfBurst();
        }
    });
}

void AppModel::endOfBurst() {
    *reloadsPending_ = false;
    reloadControl();
    reloadWidget();
}

void AppModel::reloadWidget() {
    if (services_.saveSettings) {
        services_.saveSettings();
    }
    services_.notifications.post(bus::reloadTimelinesNotification,
                                 {{"kind", std::string(bus::widgetKind)}});
}

void AppModel::reloadControl() {
    if (services_.saveSettings) {
        services_.saveSettings();
    }
    services_.notifications.post(bus::reloadControlsNotification,
                                 {{"kind", std::string(bus::powerControlKind)}});
}

}  // namespace lumelo
