#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QVariantAnimation>

#include "ui/lid/LidFinish.h"

namespace lumelo {

// A small round button showing a lid finish; a white ring marks the chosen one.
class FinishSwatch : public QAbstractButton {
    Q_OBJECT
  public:
    FinishSwatch(LidFinish finish, FinishSetting& setting, QWidget* parent = nullptr);

    LidFinish finish() const { return finish_; }
    bool isChosen() const { return chosen_; }
    QSize sizeHint() const override { return QSize(22, 22); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void sync(LidFinish chosen);
    void paintFace(QPainter& painter);

    LidFinish finish_;
    bool chosen_ = false;
    double ring_ = 0;
    QVariantAnimation ringAnimation_;
    QPixmap face_;
    double faceRing_ = -1;
};

}  // namespace lumelo
