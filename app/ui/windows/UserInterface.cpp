// The user interface of the application: the windows and the tray icon over
// the application model.
#include "ui/windows/UserInterface.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>

#include "AppModel.h"
#include "Updater.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/feedback/AppAttestClient.h"
#include "lumelo/feedback/FeedbackService.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/ports/ColorSchemePreference.h"
#include "ui/adapters/AgentsFeed.h"
#include "ui/adapters/DesktopNotifications.h"
#include "ui/adapters/EngineBridge.h"
#include "ui/controls/Paint.h"
#include "ui/lid/LidFinish.h"
#include "ui/settings/AppIconImage.h"
#include "ui/windows/AppIdentity.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/FeedbackWindow.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MusicPanel.h"
#include "ui/windows/TrayHost.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {

namespace {

// Quits whatever the windows say: QApplication::quit() first asks every
// window to close and gives up when one refuses, as the main window does
// without a tray icon (it minimises instead).
void quitNow() {
    // Unlike QApplication::quit(), this ends the event loop directly and sends no close events, so
    // no window gets the chance to refuse.
    QCoreApplication::exit(0);
}

// The agent connections and monitor as the agents views read them.
class ModelAgentsFeed final : public AgentsFeed {
  public:
    // Each of the five observers only emits changed(), and the views then read tools() and waits()
    // afresh; the ids are kept so the destructor can remove exactly these observers.
    explicit ModelAgentsFeed(AppModel& model) : model_(model) {
        AgentConnections& c = model.connections();
        connectedId_ = c.connected().observe([this](const auto&) { emit changed(); });
        errorsId_ = c.errors().observe([this](const auto&) { emit changed(); });
        trustId_ = c.awaitingTrust().observe([this](const auto&) { emit changed(); });
        noticesId_ = c.notices().observe([this](const auto&) { emit changed(); });
        refreshId_ = model.agents().observeRefresh([this] { emit changed(); });
    }
    // The observers capture `this`, so they must all be removed before the feed goes; otherwise
    // the model would call into a destroyed object.
    ~ModelAgentsFeed() override {
        AgentConnections& c = model_.connections();
        c.connected().unobserve(connectedId_);
        c.errors().unobserve(errorsId_);
        c.awaitingTrust().unobserve(trustId_);
        c.notices().unobserve(noticesId_);
        model_.agents().unobserveRefresh(refreshId_);
    }

    // Builds one entry per tool, in the order of allAgentTools, whether or not the tool is
    // connected; activity, waiting hosts, error and notice keep their defaults when the model has
    // nothing recorded for that tool.
    std::vector<AgentToolState> tools() const override {
        AgentConnections& c = model_.connections();
        const auto& perTool = model_.agents().perTool();
        const auto& errors = c.errors().get();
        const auto home = homeDirectory();
        std::vector<AgentToolState> out;
        for (AgentTool tool : allAgentTools) {
            AgentToolState state;
            state.id = paint::qs(toString(tool));
            state.displayName = paint::qs(displayName(tool));
            state.connected = c.isConnected(tool);
            state.installed = c.isInstalled(tool);
            if (auto it = perTool.find(tool); it != perTool.end()) {
                state.activity = it->second.activity;
                state.waitingHosts = it->second.waitingHosts;
            }
            if (auto it = errors.find(tool); it != errors.end()) {
                state.error = QString::fromStdString(it->second);
            }
            state.awaitingTrust = c.isAwaitingTrust(tool);
            if (auto it = c.notices().get().find(tool); it != c.notices().get().end()) {
                state.notice = QString::fromStdString(it->second);
            }
            state.hookPath = QString::fromStdString(c.hookFileShown(tool, home));
            out.push_back(std::move(state));
        }
        return out;
    }

    // An id that names no known tool is ignored, and no change is emitted for it.
    void setConnected(const QString& id, bool connected) override {
        if (auto tool = agentToolFromString(id.toStdString())) {
            model_.connections().setConnected(*tool, connected);
            emit changed();
        }
    }

    void refresh() override { model_.connections().refresh(); }

    // A wait without a project gets a null string rather than an abbreviated path, so the view can
    // leave the project out.
    std::vector<AgentWait> waits() const override {
        const auto home = homeDirectory();
        std::vector<AgentWait> out;
        for (const auto& wait : model_.agents().waits()) {
            out.push_back({paint::qs(displayName(wait.tool)),
                           wait.project.empty()
                               ? QString()
                               : QString::fromStdString(abbreviatingHome(wait.project, home)),
                           wait.order});
        }
        return out;
    }

  private:
    AppModel& model_;
    int connectedId_ = 0, errorsId_ = 0, trustId_ = 0, noticesId_ = 0, refreshId_ = 0;
};

// Members are built in their declaration order: windows_ comes after engine_, finish_, agents_,
// trayHost_ and notifications_, because it takes them or calls them from its callbacks. They are
// destroyed in reverse, so the windows go before the tray host and the notifications they use.
class UserInterface final : public QObject {
  public:
    UserInterface(AppModel& model, SettingsStore& defaults, UserInterfaceServices services)
        : engine_(model.engine()),
          finish_(defaults),
          agents_(model),
          trayHost_(QDBusConnection::sessionBus()),
          notifications_(QDBusConnection::sessionBus()),
          windows_(engine_, finish_, agents_, defaults,
                   {.quit = [] { quitNow(); },
                    .openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); },
                    .openFeedback = [this] { showFeedback(); },
                    .trayAvailable = [this] { return trayHost_.available(); },
                    .login = services.login,
                    .updater = services.updater,
                    .light = model.light(),
                    .soundSettings = findSoundSettings(),
                    .launch =
                        [](const ExternalProgram& program) {
                            QProcess::startDetached(program.path, program.arguments);
                        },
                    .notify = [this](const QString& summary,
                                     const QString& body) { notifications_.show(summary, body); }}),
          attestClient_(attestation_, defaults),
          feedbackService_(
              {.secret = buildinfo::feedbackSecret(), .host = buildinfo::buildSettings().webHost},
              attestClient_),
          feedback_(feedbackService_, QString::fromStdString(buildinfo::appVersion()),
                    [] { quitNow(); }),
          updater_(services.updater),
          colorScheme_(services.colorScheme) {
        // The updater outlives this object, so the result handler that captures `this` is set only
        // when an updater is given and is cleared again in the destructor.
        if (updater_) {
            updater_->onResult = [this](const UpdateCheck& check) {
                windows_.showUpdateCheck(check);
            };
        }
        app_identity::apply();
        QApplication::setWindowIcon(appIcon());
        // The windows follow the desktop's light or dark wish; with none,
        // the scheme of Qt's own palette (the platform theme's).
        const paint::Scheme fallback = paint::scheme();
        // The fallback is read once, at construction; later the handler maps dark and light
        // directly and any other wish back to this captured scheme.
        windows_.setColorScheme(fallback);
        if (services.colorScheme) {
            services.colorScheme->setHandler([this, fallback](ColorSchemeWish wish) {
                windows_.setColorScheme(wish == ColorSchemeWish::dark    ? paint::Scheme::dark
                                        : wish == ColorSchemeWish::light ? paint::Scheme::light
                                                                         : fallback);
            });
        }
        // The light is optional; without one, the engine bridge watches nothing.
        if (auto* light = model.light()) {
            engine_.watchLight(*light);
        }
        // These model hooks capture `this` and route the model's requests to the windows;
        // showsTrayIcon is false while the windows have no tray icon or it is not present.
        model.showMainWindow = [this] { windows_.showMainWindow(); };
        model.showFeedbackWindow = [this] { showFeedback(); };
        model.showSettings = [this](std::optional<SettingsTab> tab) { windows_.openSettings(tab); };
        model.showsTrayIcon = [this] { return windows_.tray() && windows_.tray()->isPresent(); };
        connect(&trayHost_, &TrayHost::availabilityChanged, &windows_,
                &AppWindows::trayHostChanged);
        connect(&trayHost_, &TrayHost::replaced, &windows_, &AppWindows::trayHostReplaced);
        // The music panel is wired only when it is first shown, so the capture is not followed
        // before then.
        connect(&windows_, &AppWindows::musicShown, this, [this, &model] {
            model.music();
            showMusic(model);
        });
        // Called last, once every callback and connection is in place, so nothing the launch
        // triggers can reach an unwired hook.
        windows_.launch(AppWindows::Launch::quiet);
    }

    // The services and the music input outlive this object, so their handlers and observers, which
    // all capture `this`, are removed here.
    ~UserInterface() override {
        if (colorScheme_) {
            colorScheme_->setHandler(nullptr);
        }
        if (updater_) {
            updater_->onResult = nullptr;
        }
        // Music observers exist only if the panel was ever shown; music_ stays null otherwise.
        if (music_) {
            music_->status().unobserve(statusId_);
            music_->outputDelayS().unobserve(delayId_);
        }
    }

  private:
    // The windows adopt the feedback window before it is shown.
    void showFeedback() {
        windows_.adoptWindow(feedback_.ensureWindow());
        feedback_.show();
    }

    // The music panel shows the capture's status; it follows the capture
    // from the first time it is shown.
    void showMusic(AppModel& model) {
        auto* music = model.music();
        // Subscribes only once, the first time the model has a music input; later calls just
        // refresh the panel.
        if (!music_ && music) {
            music_ = music;
            statusId_ = music_->status().observe([this](const auto&) { updateMusicPanel(); });
            delayId_ = music_->outputDelayS().observe([this](double) { updateMusicPanel(); });
        }
        updateMusicPanel();
    }

    void updateMusicPanel() {
        // Without a music input or a main view there is no panel to update yet.
        if (!music_ || !windows_.mainView()) {
            return;
        }
        using Kind = music::CaptureStatus::Kind;
        const auto& status = music_->status().get();
        // Any capture state other than listening or failed shows as off.
        MusicStatus shown = MusicStatus::off();
        if (status.kind() == Kind::listening) {
            shown = MusicStatus::listening(status.hearingSound());
        } else if (status.kind() == Kind::failed) {
            shown = MusicStatus::failed(QString::fromStdString(status.message()));
        }
        windows_.mainView()->musicPanel()->setStatus(shown, music_->outputDelayS().get());
    }

    EngineBridge engine_;
    FinishSetting finish_;
    ModelAgentsFeed agents_;
    TrayHost trayHost_;
    DesktopNotifications notifications_;
    AppWindows windows_;
    // Linux has no device attestation; the client sends without it.
    feedback::NoAttestationService attestation_;
    feedback::AppAttestClient attestClient_;
    feedback::FeedbackService feedbackService_;
    FeedbackWindow feedback_;
    Updater* updater_;
    ColorSchemePreference* colorScheme_;
    // Null until the music panel is first shown with a music input; after that, it decides whether
    // the destructor removes the observers.
    const MusicInput* music_ = nullptr;
    int statusId_ = 0;
    int delayId_ = 0;
};

}  // namespace

// The caller owns the returned object; dropping it tears down the windows, the tray and the
// callbacks that capture it.
std::unique_ptr<QObject> installUserInterface(AppModel& model, SettingsStore& defaults,
                                              UserInterfaceServices services) {
    return std::make_unique<UserInterface>(model, defaults, services);
}

}  // namespace lumelo
