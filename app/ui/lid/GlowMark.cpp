#include "ui/lid/GlowMark.h"

#include <QPainterPathStroker>
#include <algorithm>

namespace lumelo {

QPainterPath glowMark(const QRectF& rect) {
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    const double w = 0.21 * r;
    const double ring = r - w / 2;

    // Qt measures angles counter-clockwise with y up; the gap sits between
    // -40° and 0° with y down, i.e. between 0° and 40° here. Start at 40° and
    // sweep the long way (320°) counter-clockwise round to 0°.
    QPainterPath spine;
    const QRectF box(c.x() - ring, c.y() - ring, 2 * ring, 2 * ring);
    spine.arcMoveTo(box, 40);
    spine.arcTo(box, 40, 320);
    spine.lineTo(c.x() + 0.1 * r, c.y());

    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    QPainterPath outline = stroker.createStroke(spine);
    outline.setFillRule(Qt::WindingFill);

    QPainterPath dot;
    dot.addEllipse(QPointF(c.x() + 0.1 * r, c.y()), 0.3 * r, 0.3 * r);
    QPainterPath mark = outline.united(dot);
    mark.setFillRule(Qt::WindingFill);
    return mark;
}

}  // namespace lumelo
