#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

#include "Updater.h"
#include "lumelo/buildinfo/BuildSettings.h"

class QLabel;
class QPushButton;

namespace lumelo {

// What a check for updates found, told in Lumelo's own small window: up to
// date, a newer version with a button that opens its download page, or why
// the check failed. It never downloads anything itself.
class UpdateDialog : public QDialog {
    Q_OBJECT
  public:
    UpdateDialog(const buildinfo::BuildSettings& build, std::function<void(const QUrl&)> openUrl,
                 QWidget* parent = nullptr);

    // Fills the window with `check`; the caller shows it.
    void setCheck(const UpdateCheck& check);

    QLabel* headline() const { return headline_; }
    QLabel* message() const { return message_; }
    QPushButton* downloadButton() const { return download_; }
    QPushButton* notesButton() const { return notes_; }
    QPushButton* closeButton() const { return close_; }

  private:
    buildinfo::BuildSettings build_;
    std::function<void(const QUrl&)> openUrl_;
    Release latest_;
    QLabel* headline_;
    QLabel* message_;
    QPushButton* download_;
    QPushButton* notes_;
    QPushButton* close_;
};

}  // namespace lumelo
