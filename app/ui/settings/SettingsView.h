#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

#include "SettingsTab.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/platform/SoundSettings.h"
#include "lumelo/storage/SettingsStore.h"

class QTabWidget;

namespace lumelo {

class AboutView;
class AppPresence;
class LoginService;
class Updater;
class AgentSettings;
class AgentsFeed;
class EngineBridge;
class FinishSetting;
class GeneralSettings;
class LightChooser;

// What the settings panes read and act on. The references must outlive the view.
struct SettingsContext {
    EngineBridge& engine;
    FinishSetting& finish;
    AgentsFeed& agents;
    // "settingsTab" and the General tab's settings.
    SettingsStore& defaults;
    buildinfo::BuildSettings build = buildinfo::buildSettings();
    // Opens an address in the browser (or the program that handles it).
    std::function<void(const QUrl&)> openUrl;
    // Opens (or brings forward) the feedback window; while empty, "Send
    // Feedback…" stays disabled and says why.
    std::function<void()> openFeedback;
    // Optional: without them their rows are left out.
    AppPresence* presence = nullptr;
    LoginService* login = nullptr;
    Updater* updater = nullptr;
    // The chooser of the engine's light: the Logo section's "Light" picker.
    LightChooser* light = nullptr;
    // The program that shows the sound server's recording streams, if any,
    // and how to start it.
    std::optional<ExternalProgram> soundSettings;
    std::function<void(const ExternalProgram&)> launch;
};

// The settings window's content: the tabs General, Agents and About, 520 × 700.
// The tab shown is stored under "settingsTab" whenever it changes.
class SettingsView : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsView(SettingsContext context, QWidget* parent = nullptr);

    SettingsTab tab() const;
    // Shows `tab` (and so stores it).
    void setTab(SettingsTab tab);

    QTabWidget* tabs() const { return tabs_; }
    GeneralSettings* general() const { return general_; }
    AgentSettings* agents() const { return agents_; }
    AboutView* about() const { return about_; }

    // The size it opens at when the screen has room, and the least it takes;
    // every tab scrolls.
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 700;
    static constexpr int kMinWidth = 440;
    static constexpr int kMinHeight = 360;
    QSize sizeHint() const override;

  signals:
    void tabChanged(lumelo::SettingsTab tab);

  private:
    SettingsContext context_;
    QTabWidget* tabs_;
    GeneralSettings* general_;
    AgentSettings* agents_;
    AboutView* about_;
};

// The label of a tab: "General", "Agents" or "About".
QString tabLabel(SettingsTab tab);

}  // namespace lumelo
