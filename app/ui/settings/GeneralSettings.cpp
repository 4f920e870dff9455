/*
 * Builds the General tab from a SettingsContext as a column of form sections. Presence, startup
 * and updates appear only when the context supplies their service. Widgets follow their models in
 * two ways: Qt signals for AppPresence and FinishSetting, and observe ids for the observable
 * values of LoginItem, LightChooser and GlowEngine. Each observation pushes a closure onto
 * unobserve_, and the destructor runs these closures. The sync lambdas block a switch's signals
 * while setting it from the model, so that update is not written back.
 */
#include "ui/settings/GeneralSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "LoginItem.h"
#include "Updater.h"
#include "ui/adapters/EngineBridge.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/LightPicker.h"
#include "ui/controls/Paint.h"
#include "ui/controls/PowerToggle.h"
#include "ui/lid/LidFinish.h"
#include "ui/settings/PresenceTile.h"
#include "ui/settings/UpdateControls.h"
#include "ui/windows/Presence.h"

namespace lumelo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Shows `text` on one line when it fits, else wrapped at 320 px.
void setValueText(QLabel& label, const QString& text) {
    label.setText(text);
    // The minimum width is the text's advance plus 2, capped at 320. A 200 px text gets 202 and
    // stays on one line; a 500 px text gets 320 and wraps, because word wrap is on.
    label.setMinimumWidth(std::min(label.fontMetrics().horizontalAdvance(text) + 2, 320));
}

}  // namespace

GeneralSettings::GeneralSettings(const SettingsContext& context, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    if (context.presence) {
        column->addWidget(buildPresence(*context.presence));
    }
    if (context.login) {
        column->addWidget(buildStartup(*context.login));
    }
    column->addWidget(buildLogo(context));
    // addReduceFlashing dereferences logo_, so it must run after buildLogo.
    addReduceFlashing(*logo_, context.engine.engine());
    column->addWidget(buildMusic(context));
    // A build updated by the package manager gets the version note instead of update controls,
    // even when an updater is present.
    if (context.build.updatesByPackageManager) {
        column->addWidget(buildPackageUpdates(context.build));
    } else if (context.updater) {
        column->addWidget(buildUpdates(*context.updater, context.build));
    }
    column->addStretch(1);
}

GeneralSettings::~GeneralSettings() {
    // Removes every observer before the members are destroyed. The closures use login_, which
    // still exists while the destructor body runs.
    for (auto& unobserve : unobserve_) {
        unobserve();
    }
}

QWidget* GeneralSettings::buildPresence(AppPresence& presence) {
    auto* section = new FormSection(QStringLiteral("Show Lumelo in"), this);
    auto* row = new QWidget;
    auto* tiles = new QHBoxLayout(row);
    tiles->setContentsMargins(0, 4, 0, 4);
    tiles->setSpacing(10);
    for (PresenceChoice choice : AppPresence::allChoices) {
        auto* tile = new PresenceTile(choice, row);
        // Captures presence by reference, so the AppPresence must outlive these tiles.
        connect(tile, &QAbstractButton::clicked, this,
                [&presence, choice] { presence.choose(choice); });
        tiles->addWidget(tile, 1);
        tiles_.push_back(tile);
    }
    section->addRow(row);
    presenceNote_ = section->addNote({}, paint::secondary());
    // Both signals re-run the same sync, because the refused tile depends on the current choice
    // and on whether a tray is available.
    connect(&presence, &AppPresence::changed, this, [this, &presence] { syncPresence(presence); });
    connect(&presence, &AppPresence::trayChanged, this,
            [this, &presence] { syncPresence(presence); });
    syncPresence(presence);
    return section;
}

void GeneralSettings::syncPresence(AppPresence& presence) {
    const PresenceChoice current = presence.current();
    const bool tray = presence.trayAvailable();
    for (PresenceTile* tile : tiles_) {
        tile->setChecked(tile->choice() == current);
        // Tray only is refused where no tray could bring Lumelo back.
        const bool refused = !tray && tile->choice() == PresenceChoice::menuBar;
        // A refused tile that is already checked stays enabled. For example, with no tray and
        // menuBar current, that tile stays checked and enabled but still shows the tooltip.
        tile->setEnabled(!refused || tile->isChecked());
        tile->setToolTip(refused ? QStringLiteral("This desktop shows no tray icons.") : QString());
    }
    presenceNote_->setText(
        tray ? QString()
             : QStringLiteral("This desktop shows no tray icons, so Lumelo's windows stay in the "
                              "taskbar."));
    presenceNote_->setVisible(!tray);
}

QWidget* GeneralSettings::buildStartup(LoginService& service) {
    // The LoginItem is created and owned here, so loginToggle_ and loginError_ stay null when
    // there is no login service.
    login_ = std::make_unique<LoginItem>(service);
    auto* section = new FormSection(QStringLiteral("Startup"), this);
    loginToggle_ = new Switch(Switch::Size::regular);
    loginToggle_->setAccessibleName(QStringLiteral("Launch at Login"));
    section->addRow(QStringLiteral("Launch at Login"), loginToggle_);
    loginError_ = section->addNote({}, paint::red());
    auto sync = [this] {
        // Blocks toggled so that setting the switch from the model does not call setEnabled back.
        const QSignalBlocker quiet(loginToggle_);
        loginToggle_->setChecked(login_->isEnabled().get());
        const auto& error = login_->error().get();
        loginError_->setText(error ? qs(*error) : QString());
        loginError_->setVisible(error.has_value());
    };
    connect(loginToggle_, &Switch::toggled, this, [this](bool on) { login_->setEnabled(on); });
    // Both observations run the same sync; their ids are captured for the unobserve closure.
    const int enabledId = login_->isEnabled().observe([sync](bool) { sync(); });
    const int errorId = login_->error().observe([sync](const auto&) { sync(); });
    unobserve_.push_back([this, enabledId, errorId] {
        login_->isEnabled().unobserve(enabledId);
        login_->error().unobserve(errorId);
    });
    // Syncs once so the switch and the error note show the current state before any change
    // arrives.
    sync();
    return section;
}

QWidget* GeneralSettings::buildLogo(const SettingsContext& context) {
    logo_ = new FormSection(QStringLiteral("Logo"), this);
    lightValue_ = paint::label({}, paint::font(13), paint::secondary(), nullptr);
    lightValue_->setWordWrap(true);
    lightValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lightValue_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    logo_->addRow(QStringLiteral("This computer"), lightValue_);
    lightNote_ = logo_->addNote({}, paint::secondary());
    lightNote_->setAlignment(Qt::AlignRight);
    // With a chooser, the value follows its status and a LightPicker row is added. Without one,
    // the text is fixed by whether the driver is hardware, the note is hidden, and lightPicker_
    // stays null.
    if (LightChooser* light = context.light) {
        auto sync = [this, light] {
            const auto& status = light->status().get();
            setValueText(*lightValue_, qs(lightStatusText(status)));
            lightNote_->setText(status.problem.empty()
                                    ? QString()
                                    : QStringLiteral("Meanwhile the light is simulated."));
            // The note shows only while the status reports a problem.
            lightNote_->setVisible(!status.problem.empty());
        };
        const int id = light->status().observe([sync](const auto&) { sync(); });
        unobserve_.push_back([light, id] { light->status().unobserve(id); });
        sync();
        lightPicker_ = new LightPicker(*light);
        logo_->addRow(QStringLiteral("Light"), lightPicker_);
    } else {
        const bool hardware = context.engine.engine().driver().isHardware();
        setValueText(*lightValue_,
                     hardware ? QStringLiteral("Controlling the logo light")
                              : QStringLiteral("No glowing logo light, so it's simulated"));
        lightNote_->hide();
    }

    finishPicker_ = new QComboBox;
    for (LidFinish finish : lid_finish::allCases) {
        finishPicker_->addItem(lid_finish::displayName(finish));
    }
    FinishSetting& setting = context.finish;
    // The mapping runs both ways: setCurrentIndex uses int(finish) and activated looks up
    // allCases[index], so the combo's rows must follow the order of allCases.
    finishPicker_->setCurrentIndex(int(setting.value()));
    // activated fires only on user choices, so the setCurrentIndex call in the changed handler
    // does not write the setting back.
    connect(finishPicker_, &QComboBox::activated, this,
            [&setting](int index) { setting.set(lid_finish::allCases[size_t(index)]); });
    // Using finishPicker_ as the context ties the connection's lifetime to the combo box.
    connect(&setting, &FinishSetting::changed, finishPicker_,
            [this](LidFinish finish) { finishPicker_->setCurrentIndex(int(finish)); });
    logo_->addRow(QStringLiteral("Lid in the preview"), finishPicker_);
    return logo_;
}

void GeneralSettings::addReduceFlashing(FormSection& section, GlowEngine& engine) {
    reduceFlashing_ = new Switch(Switch::Size::regular);
    reduceFlashing_->setAccessibleName(QStringLiteral("Reduce flashing"));
    section.addRow(QStringLiteral("Reduce flashing"), reduceFlashing_);
    reduceFlashingNote_ = section.addNote({}, paint::secondary());
    reduceFlashingNote_->setWordWrap(true);
    auto sync = [this, &engine] {
        // The desktop's wish holds the switch on; the user's own choice
        // stays saved underneath and shows again when the wish goes.
        const bool desktop = engine.desktopReducesMotion().get();
        const QSignalBlocker quiet(reduceFlashing_);
        reduceFlashing_->setChecked(engine.flashingReduced());
        // While the desktop asks for reduced motion, the switch is greyed out, so the user's saved
        // choice cannot be changed.
        reduceFlashing_->setEnabled(!desktop);
        reduceFlashingNote_->setText(
            desktop ? QStringLiteral("On because your desktop asks for reduced motion.")
                    : QStringLiteral("At most one flash a second (three without it): beats "
                                     "swell gently and the blink when an agent needs you "
                                     "slows down."));
    };
    // Toggling stores the user's own choice; because sync blocks signals, the switch showing the
    // desktop's wish never overwrites that choice.
    connect(reduceFlashing_, &Switch::toggled, this,
            [&engine](bool on) { engine.setReduceFlashing(on); });
    const int userId = engine.reduceFlashing().observe([sync](bool) { sync(); });
    const int desktopId = engine.desktopReducesMotion().observe([sync](bool) { sync(); });
    unobserve_.push_back([&engine, userId, desktopId] {
        engine.reduceFlashing().unobserve(userId);
        engine.desktopReducesMotion().unobserve(desktopId);
    });
    sync();
}

QWidget* GeneralSettings::buildMusic(const SettingsContext& context) {
    auto* music = new FormSection(QStringLiteral("Music"), this);
    soundSettings_ = new QPushButton(QStringLiteral("Open Sound Settings…"));
    soundSettings_->setCursor(Qt::PointingHandCursor);
    music->addRow(QStringLiteral("System audio"), soundSettings_);
    // The button works only when both a sound settings program and a launcher exist. Otherwise it
    // is disabled and explained by a note, and soundNote_ is set only in that case.
    if (context.soundSettings && context.launch) {
        connect(soundSettings_, &QPushButton::clicked, this,
                [program = *context.soundSettings, launch = context.launch] { launch(program); });
        soundSettings_->setToolTip(context.soundSettings->path);
    } else {
        soundSettings_->setEnabled(false);
        soundNote_ = music->addNote(
            QStringLiteral("No sound settings app was found. With pavucontrol installed, "
                           "Lumelo's capture shows under Recording while the music effect runs."),
            paint::secondary());
    }
    music->setFooter(
        QStringLiteral("Music listens to what your computer plays to find the beat, only while "
                       "it's the chosen effect. Nothing is recorded or leaves your computer."));
    return music;
}

QWidget* GeneralSettings::buildUpdates(Updater& updater, const buildinfo::BuildSettings& build) {
    auto* section = new FormSection(QStringLiteral("Updates"), this);
    section->addRow(AutomaticUpdatesToggle::title(), new AutomaticUpdatesToggle(updater));
    section->addRow(QStringLiteral("Version ") + qs(buildinfo::appVersion(build)),
                    new CheckForUpdatesButton(updater));
    return section;
}

QWidget* GeneralSettings::buildPackageUpdates(const buildinfo::BuildSettings& build) {
    auto* section = new FormSection(QStringLiteral("Updates"), this);
    // Only package-manager builds set packageUpdates_; it stays null otherwise.
    packageUpdates_ = section->addNote(
        QStringLiteral("Version ") + qs(buildinfo::appVersion(build)) +
            QStringLiteral(". Updates come through your system's package manager."),
        paint::secondary());
    packageUpdates_->setWordWrap(true);
    return section;
}

}  // namespace lumelo
