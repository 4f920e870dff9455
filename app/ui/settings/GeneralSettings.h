#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/settings/SettingsView.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace lumelo {

class FormSection;
class GlowEngine;
class LightPicker;
class LoginItem;
class PresenceTile;
class Switch;

// The General tab: where Lumelo shows itself, launch at login, the logo
// light and the lid finish of the pictures, music capture and updates.
// Every change is stored the moment it is made.
class GeneralSettings : public QWidget {
    Q_OBJECT
  public:
    explicit GeneralSettings(const SettingsContext& context, QWidget* parent = nullptr);
    ~GeneralSettings() override;

    // The Logo section. Further settings of the light add their rows here
    // with FormSection::addRow, under the computer's light and the finish.
    FormSection* logoSection() const { return logo_; }

    const std::vector<PresenceTile*>& presenceTiles() const { return tiles_; }
    QLabel* presenceNote() const { return presenceNote_; }
    Switch* loginToggle() const { return loginToggle_; }
    QLabel* loginError() const { return loginError_; }
    QLabel* lightValue() const { return lightValue_; }
    // Under the light's value while the wanted LED is not in use.
    QLabel* lightNote() const { return lightNote_; }
    // Null without a chooser of the light.
    LightPicker* lightPicker() const { return lightPicker_; }
    QComboBox* finishPicker() const { return finishPicker_; }
    // "Reduce flashing", in the Logo section; the note says why it is on
    // when the desktop asks for reduced motion.
    Switch* reduceFlashingToggle() const { return reduceFlashing_; }
    QLabel* reduceFlashingNote() const { return reduceFlashingNote_; }
    QPushButton* soundSettingsButton() const { return soundSettings_; }
    QLabel* soundSettingsNote() const { return soundNote_; }
    // A package's Updates section: the version and who brings updates.
    QLabel* packageUpdatesNote() const { return packageUpdates_; }

  private:
    QWidget* buildPresence(AppPresence& presence);
    QWidget* buildStartup(LoginService& service);
    QWidget* buildLogo(const SettingsContext& context);
    void addReduceFlashing(FormSection& section, GlowEngine& engine);
    QWidget* buildMusic(const SettingsContext& context);
    QWidget* buildUpdates(Updater& updater, const buildinfo::BuildSettings& build);
    QWidget* buildPackageUpdates(const buildinfo::BuildSettings& build);
    void syncPresence(AppPresence& presence);

    std::unique_ptr<LoginItem> login_;
    std::vector<std::function<void()>> unobserve_;
    std::vector<PresenceTile*> tiles_;
    QLabel* presenceNote_ = nullptr;
    Switch* loginToggle_ = nullptr;
    QLabel* loginError_ = nullptr;
    FormSection* logo_ = nullptr;
    QLabel* lightValue_ = nullptr;
    QLabel* lightNote_ = nullptr;
    LightPicker* lightPicker_ = nullptr;
    QComboBox* finishPicker_ = nullptr;
    Switch* reduceFlashing_ = nullptr;
    QLabel* reduceFlashingNote_ = nullptr;
    QPushButton* soundSettings_ = nullptr;
    QLabel* soundNote_ = nullptr;
    QLabel* packageUpdates_ = nullptr;
};

}  // namespace lumelo
