#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The symbol set: every symbol name the views use, each drawn as an SVG that
// ships in the application's resources. Symbols are single-colour glyphs,
// recoloured on request.
namespace lumelo::symbols {

// The names of every symbol that ships, sorted.
QStringList names();
bool has(const QString& name);

// `name` drawn in `color`, `size` device-independent pixels square, at the
// device pixel ratio `dpr`. An unknown name draws a hollow square rather than
// nothing, so a missing glyph shows up in review.
QPixmap pixmap(const QString& name, const QColor& color, int size, double dpr = 1.0);
QIcon icon(const QString& name, const QColor& color);

}  // namespace lumelo::symbols
