#pragma once

#include <QAbstractButton>

#include "ui/windows/Presence.h"

namespace lumelo {

// One choice of where Lumelo shows itself: a small screen with the tray at
// the top and the taskbar at the bottom, Lumelo's places in the accent colour,
// and the choice's title. Checked while it is the current choice.
class PresenceTile : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PresenceTile(PresenceChoice choice, QWidget* parent = nullptr);

    PresenceChoice choice() const { return choice_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr QSize kPictureSize{84, 52};

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void nextCheckState() override {}  // the presence decides what is checked

  private:
    bool focusRing_ = false;  // focus came from the keyboard
    void paintPicture(QPainter& p, const QRectF& frame) const;

    PresenceChoice choice_;
};

}  // namespace lumelo
