#pragma once

#include <QWidget>
#include <vector>

#include "ui/settings/SettingsView.h"

class QLabel;
class QPushButton;

namespace lumelo {

// Who Lumelo is: its icon, name and version, updates, feedback, the links to
// the maker's web site and a closing line.
class AboutView : public QWidget {
    Q_OBJECT
  public:
    explicit AboutView(const SettingsContext& context, QWidget* parent = nullptr);

    struct Link {
        QString title;
        QUrl address;
    };
    // "Website", "Release Notes", "Support" and "Privacy" with their addresses.
    static std::vector<Link> links(const buildinfo::BuildSettings& build);

    QLabel* nameLabel() const { return name_; }
    QLabel* versionLabel() const { return version_; }
    QPushButton* feedbackButton() const { return feedback_; }
    // Empty without an updater.
    QPushButton* checkForUpdatesButton() const { return checkForUpdates_; }
    const std::vector<QPushButton*>& linkButtons() const { return linkButtons_; }

  private:
    QLabel* name_;
    QLabel* version_;
    QPushButton* feedback_;
    QPushButton* checkForUpdates_ = nullptr;
    std::vector<QPushButton*> linkButtons_;
};

}  // namespace lumelo
