#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <string_view>

class QLabel;
class QPainter;
class QWidget;

// Drawing helpers shared by the views. Sizes are device-independent pixels
// (one design point is one pixel at scale 1); fonts are sized in pixels for
// the same reason.
namespace lumelo::paint {

// sRGB components 0...1.
inline QColor rgb(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
inline QColor white(double a) {
    return rgb(1, 1, 1, a);
}

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The windows' colour scheme, light or dark, which the application's
// palette carries: every colour below follows it.
enum class Scheme { dark, light };
// The scheme of the application's palette (its window colour dark or light).
Scheme scheme();
// The application palette of `scheme`: the window, text and the standard
// controls' colours.
QPalette palette(Scheme scheme);
// The style sheet of the standard controls (combo boxes, push buttons that
// are not flat, scroll bars, tool tips) in `scheme`, drawn like the custom
// ones; buttons with a style sheet of their own keep theirs.
QString controlStyleSheet(Scheme scheme);
// Makes `scheme` the application's: its palette and control style sheet.
void applyScheme(Scheme scheme);
// What draws on the window background at opacity `a`: white on dark, black
// on light (fills, borders and text of the custom controls).
QColor ink(double a);
// The window background, top and bottom of its gradient.
QColor windowTop();
QColor windowBottom();
// `color` as a style sheet writes it.
QString css(const QColor& color);
// A style sheet written for the dark windows, in the current scheme: its
// translucent whites (rgba(255,255,255,a)) become ink at the same opacity,
// "color: white" the primary text colour. Opaque colours stay as written.
QString schemed(QString styleSheet);

// The hierarchical text styles and standard colours on the window background;
// each text style reads at a contrast of at least 4.5:1 on it.
QColor primary();
QColor secondary();
QColor tertiary();
QColor green();
QColor orange();
QColor red();
// What marks the control that has keyboard focus: a bright blue that reads on
// the dark windows and on the white of a selected control.
QColor focusRing();

// The keyboard-focus ring: a 2-pixel line just inside `rect`, following its
// rounded corners of `radius`.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius);

// Whether focus that came for `reason` shows its ring: focus the keyboard
// moved does; focus a click or an opening window gave does not.
inline bool showsFocusRing(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// The face of a font: the system's own, or a rounded one when one is installed.
enum class FontDesign { standard, rounded };

// The system font at `pixelSize`, in the rounded face when asked and installed.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal,
           FontDesign design = FontDesign::standard);

// Numbers that change many times a second keep their place: every digit
// takes the width of the widest one (tabular digits, whatever the font).
// The width of `text` so set, and `text` drawn so in `rect`, aligned by
// `alignment` (horizontal and vertical flags; a single line).
double tabularWidth(const QFontMetricsF& metrics, const QString& text);
void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment,
                 const QString& text);

// A label owned by `parent`, in `font` and `color`.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

// A rounded rectangle whose corners ease into the sides (a superellipse-like
// curve rather than a circular arc).
QPainterPath continuousRect(const QRectF& rect, double radius);

// A Gaussian-like blur (three box passes) of a premultiplied ARGB image;
// `radius` is the blur radius in the image's pixels.
QImage blurred(const QImage& image, double radius);

// The image that the shape `path` casts as a glow: `path` filled with `color`
// and blurred by `radius` (device pixels), with room for the blur around it.
// `origin` receives the image's top-left corner in the path's coordinates.
QImage glowImage(const QPainterPath& path, const QColor& color, double radius, double scale,
                 QPointF* origin);

}  // namespace lumelo::paint
