#pragma once

#include <QPainterPath>
#include <QRectF>

namespace lumelo {

// The logo mark: a thick open ring whose stroke turns inward along the
// horizontal centre line and ends in a dot at the centre. Filled with one
// colour (winding fill).
QPainterPath glowMark(const QRectF& rect);

}  // namespace lumelo
