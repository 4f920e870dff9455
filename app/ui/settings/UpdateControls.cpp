/*
 * Binds two controls to values the updater publishes. Each reads the current value, registers an
 * observer whose handle is kept in observer_, and unregisters it in its destructor. User actions
 * flow the other way, into checkForUpdates or setAutomaticallyChecksForUpdates.
 */
#include "ui/settings/UpdateControls.h"

#include <QSignalBlocker>

namespace lumelo {

CheckForUpdatesButton::CheckForUpdatesButton(Updater& updater, QWidget* parent)
    : QPushButton(QStringLiteral("Check for Updates…"), parent), updater_(updater) {
    setCursor(Qt::PointingHandCursor);
    setEnabled(updater.canCheckForUpdates().get());
    observer_ = updater.canCheckForUpdates().observe([this](bool can) { setEnabled(can); });
    connect(this, &QPushButton::clicked, this, [this] { updater_.checkForUpdates(); });
}

CheckForUpdatesButton::~CheckForUpdatesButton() {
    updater_.canCheckForUpdates().unobserve(observer_);
}

AutomaticUpdatesToggle::AutomaticUpdatesToggle(Updater& updater, QWidget* parent)
    : Switch(Switch::Size::regular, parent), updater_(updater) {
    setAccessibleName(title());
    setChecked(updater.automaticallyChecksForUpdates().get());
    observer_ = updater.automaticallyChecksForUpdates().observe([this](bool on) {
        // Blocks toggled while applying the updater's value, so the change is not written straight
        // back to the updater.
        const QSignalBlocker quiet(this);
        setChecked(on);
    });
    connect(this, &Switch::toggled, this,
            [this](bool on) { updater_.setAutomaticallyChecksForUpdates(on); });
}

AutomaticUpdatesToggle::~AutomaticUpdatesToggle() {
    updater_.automaticallyChecksForUpdates().unobserve(observer_);
}

}  // namespace lumelo
