#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "ui/lid/LidFinish.h"

namespace lumelo {

// The largest rectangle of width : height 1.44 centred in `space`.
QRectF fitLid(const QRectF& space);
// "Logo, N percent" with N = round(level × 100).
QString lidAccessibleName(double level);

// Draws the lid picture. Everything that does not depend on the level (the
// lid, its shadow and edge, the marks, the blurred glow masks and the wash)
// is rendered once per lid size and finish; a frame then composes a few
// images at level-dependent opacities.
class LidRenderer {
  public:
    void paint(QPainter& painter, const QRectF& lid, double level, LidFinish finish, double dpr);

  private:
    void rebuild(const QSizeF& lidSize, LidFinish finish, double dpr);

    QSizeF size_;
    LidFinish finish_ = LidFinish::spaceBlack;
    double dpr_ = 0;
    QPixmap base_;  // shadow, lid, sheen, edge
    QPointF baseOrigin_;
    QImage wash_;
    QPointF washOrigin_;
    QPixmap unlitMark_;
    QPixmap litMark_;
    QPointF markOrigin_;
    QPixmap glowNear_;
    QPointF glowNearOrigin_;
    QPixmap glowFar_;
    QPointF glowFarOrigin_;
};

// The lid picture at a given level: letterboxed to 1.44 inside the widget's
// contents rectangle (the margins leave room for the shadow).
class LidView : public QWidget {
    Q_OBJECT
  public:
    explicit LidView(QWidget* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    LidFinish finish() const { return finish_; }
    void setFinish(LidFinish finish);

    QRectF lidRect() const { return fitLid(QRectF(contentsRect())); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double level_ = 0;
    LidFinish finish_ = LidFinish::spaceBlack;
    LidRenderer renderer_;
};

}  // namespace lumelo
