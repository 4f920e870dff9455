/*
 * Derives each colour helper from the scheme, which is read on every call from the lightness of
 * the application palette's window, so after applyScheme the next call returns the other scheme's
 * colours. palette and controlStyleSheet build colours for an explicit scheme, and applyScheme
 * installs both; schemed rewrites sheets written for dark windows. The drawing helpers cover
 * tabular digit layout, the eased rounded rectangle, and a glow: a path filled into an offscreen
 * image, then blurred with separable box passes.
 */
#include "ui/controls/Paint.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace lumelo::paint {

Scheme scheme() {
    // The window colours that palette() sets, 0.05 dark and 0.96 light, fall on either side of
    // 0.5, so scheme() reports what applyScheme installed.
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5 ? Scheme::dark
                                                                                 : Scheme::light;
}

namespace {

bool dark() {
    return scheme() == Scheme::dark;
}

}  // namespace

QColor ink(double a) {
    return dark() ? white(a) : rgb(0, 0, 0, a);
}

QColor windowTop() {
    return dark() ? rgb(0.05, 0.05, 0.08) : rgb(0.96, 0.96, 0.97);
}

QColor windowBottom() {
    return dark() ? rgb(0.01, 0.01, 0.02) : rgb(0.90, 0.90, 0.92);
}

// Alpha is written with three decimals: ink(0.18) in the dark scheme gives
// rgba(255,255,255,0.180).
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QString schemed(QString styleSheet) {
    // Matches only pure white with a numeric alpha, with optional spaces after the commas; other
    // colours are copied unchanged.
    static const QRegularExpression translucentWhite(
        QStringLiteral(R"(rgba\(255,\s*255,\s*255,\s*([0-9.]+)\))"));
    QString out;
    qsizetype from = 0;
    // Rebuilds the sheet piecewise: the text before each match, then the match replaced by ink at
    // the captured opacity.
    for (auto it = translucentWhite.globalMatch(styleSheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += styleSheet.mid(from, match.capturedStart() - from);
        out += css(ink(match.captured(1).toDouble()));
        from = match.capturedEnd();
    }
    // The text after the last match, or the whole sheet when nothing matched.
    out += styleSheet.mid(from);
    // A plain text replacement, applied after the rgba rewrite.
    return out.replace(QLatin1String("color: white"), QLatin1String("color: ") + css(primary()));
}

QPalette palette(Scheme scheme) {
    const bool isDark = scheme == Scheme::dark;
    // Text over the window, as ink() would draw it, made opaque.
    auto text = [&](double a) {
        // The same window colour that windowTop() gives in this scheme, taken from `scheme` rather
        // than from the current palette.
        const QColor window = isDark ? rgb(0.05, 0.05, 0.08) : rgb(0.96, 0.96, 0.97);
        const double on = isDark ? 1.0 : 0.0;
        // Blends the window toward white or black by a: light scheme, a = 0.88, red becomes 0.96 +
        // (0 - 0.96) * 0.88 ≈ 0.115.
        auto mix = [&](double under) { return under + (on - under) * a; };
        return rgb(mix(window.redF()), mix(window.greenF()), mix(window.blueF()));
    };
    QPalette p;
    if (isDark) {
        p.setColor(QPalette::Window, rgb(0.05, 0.05, 0.08));
        p.setColor(QPalette::Base, rgb(0.1, 0.1, 0.12));
        p.setColor(QPalette::AlternateBase, rgb(0.14, 0.14, 0.16));
        p.setColor(QPalette::Button, rgb(0.17, 0.17, 0.2));
        p.setColor(QPalette::ToolTipBase, rgb(0.16, 0.16, 0.18));
        p.setColor(QPalette::Highlight, rgb(0.16, 0.4, 0.85));
        p.setColor(QPalette::Link, rgb(0.45, 0.66, 1.0));
    } else {
        p.setColor(QPalette::Window, rgb(0.96, 0.96, 0.97));
        p.setColor(QPalette::Base, rgb(1, 1, 1));
        p.setColor(QPalette::AlternateBase, rgb(0.93, 0.93, 0.95));
        p.setColor(QPalette::Button, rgb(1, 1, 1));
        p.setColor(QPalette::ToolTipBase, rgb(1, 1, 0.95));
        p.setColor(QPalette::Highlight, rgb(0.1, 0.38, 0.85));
        p.setColor(QPalette::Link, rgb(0.05, 0.35, 0.8));
    }
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        // The same opacity that primary() uses, so palette text matches primary() made opaque.
        p.setColor(role, text(isDark ? 1.0 : 0.88));
    }
    p.setColor(QPalette::HighlightedText, rgb(1, 1, 1));
    p.setColor(QPalette::PlaceholderText, text(isDark ? 0.5 : 0.56));
    p.setColor(QPalette::Light, text(isDark ? 0.2 : 0.04));
    p.setColor(QPalette::Midlight, text(isDark ? 0.15 : 0.08));
    p.setColor(QPalette::Mid, text(isDark ? 0.25 : 0.25));
    p.setColor(QPalette::Dark, text(isDark ? 0.02 : 0.35));
    p.setColor(QPalette::Shadow, rgb(0, 0, 0));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, text(isDark ? 0.5 : 0.56));
    }
    return p;
}

QString controlStyleSheet(Scheme scheme) {
    const QPalette p = palette(scheme);
    const bool isDark = scheme == Scheme::dark;
    // Takes its colours from `scheme` rather than from ink(), which reads the palette currently
    // installed and may still be the old scheme's.
    auto on = [&](double a) { return css(isDark ? white(a) : rgb(0, 0, 0, a)); };
    const QString text = css(p.color(QPalette::Text));
    const QString focus = css(isDark ? rgb(0.25, 0.6, 1.0) : rgb(0.1, 0.42, 0.95));
    // The first arg call fills %1 to %9; %10 and %11 are then the lowest markers left and take the
    // second call's two values.
    return QStringLiteral(
               "QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
               " padding: 3px 8px; }"
               "QComboBox:hover { border-color: %4; }"
               "QComboBox:focus { border-color: %5; }"
               "QComboBox:disabled { color: %6; }"
               "QComboBox::drop-down { border: none; width: 18px; }"
               "QComboBox QAbstractItemView { color: %1; background: %7; border: 1px solid %3;"
               " selection-background-color: %8; selection-color: #ffffff; outline: none; }"
               "QPushButton:!flat { color: %1; background: %2; border: 1px solid %3;"
               " border-radius: 6px; padding: 4px 12px; }"
               "QPushButton:!flat:hover { border-color: %4; }"
               "QPushButton:!flat:pressed { background: %9; }"
               "QPushButton:!flat:focus { border-color: %5; }"
               "QPushButton:!flat:disabled { color: %6; }"
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %10; border-radius: 3px;"
               " min-height: 24px; }"
               "QScrollBar::handle:vertical:hover { background: %4; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
               "QToolTip { color: %1; background: %11; border: 1px solid %3; padding: 3px; }")
        .arg(text, isDark ? on(0.08) : css(white(1)), on(isDark ? 0.16 : 0.18),
             on(isDark ? 0.32 : 0.36), focus, css(p.color(QPalette::Disabled, QPalette::Text)),
             css(p.color(QPalette::Base)), css(p.color(QPalette::Highlight)),
             on(isDark ? 0.16 : 0.08))
        .arg(on(isDark ? 0.25 : 0.3), css(p.color(QPalette::ToolTipBase)));
}

void applyScheme(Scheme scheme) {
    // Setting the palette first changes what scheme() reports, and with it every colour helper
    // below.
    QApplication::setPalette(palette(scheme));
    qApp->setStyleSheet(controlStyleSheet(scheme));
}

QColor primary() {
    return ink(dark() ? 1.0 : 0.88);
}
QColor secondary() {
    return ink(dark() ? 0.7 : 0.68);
}
QColor tertiary() {
    return ink(dark() ? 0.55 : 0.6);
}
QColor green() {
    return dark() ? rgb(0.19, 0.82, 0.35) : rgb(0.1, 0.55, 0.2);
}
QColor orange() {
    return dark() ? rgb(1.0, 0.62, 0.04) : rgb(0.72, 0.38, 0.0);
}
QColor red() {
    return dark() ? rgb(1.0, 0.42, 0.38) : rgb(0.7, 0.08, 0.08);
}
QColor focusRing() {
    return dark() ? rgb(0.25, 0.6, 1.0) : rgb(0.1, 0.42, 0.95);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Full opacity keeps the ring bright even when the painter was dimmed; restore brings the old
    // state back.
    painter.setOpacity(1);
    painter.setPen(QPen(focusRing(), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 so that the 2-pixel pen lies inside rect; the radius shrinks by 1 to stay
    // concentric and never goes below 0.
    painter.drawPath(continuousRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)));
    painter.restore();
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    // The colour goes through the label's palette and is fixed when the label is created.
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

namespace {

// Widest advance among '0' to '9'; each digit is given this width.
double digitWidth(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    return widest;
}

}  // namespace

double tabularWidth(const QFontMetricsF& metrics, const QString& text) {
    const double digit = digitWidth(metrics);
    double width = 0;
    for (const QChar c : text) {
        width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    }
    return width;
}

void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment,
                 const QString& text) {
    const QFontMetricsF metrics(painter.font());
    const double digit = digitWidth(metrics);
    const double width = tabularWidth(metrics, text);
    double x = rect.left();
    if (alignment & Qt::AlignHCenter) {
        // Rect width 100 and text width 40 move x by 30.
        x += (rect.width() - width) / 2;
    } else if (alignment & Qt::AlignRight) {
        x += rect.width() - width;
    }
    // The baseline starts at top plus ascent; with rect height 20 and font height 14, vertical
    // centring moves it down 3 more.
    double baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignVCenter) {
        baseline += (rect.height() - metrics.height()) / 2;
    } else if (alignment & Qt::AlignBottom) {
        baseline += rect.height() - metrics.height();
    }
    for (const QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        const double cell = c.isDigit() ? digit : advance;
        // A narrower digit is centred in its cell: advance 6 in a cell of 7 starts 0.5 to the
        // right.
        painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
        x += cell;
    }
}

QFont font(double pixelSize, QFont::Weight weight, FontDesign design) {
    QFont f;
    if (design == FontDesign::rounded) {
        // Searched once per process; the first family, in database order, whose name contains
        // "Rounded". If none is found, the default family stays.
        static const QString roundedFamily = [] {
            for (const QString& family : QFontDatabase::families()) {
                if (family.contains(QLatin1String("Rounded"), Qt::CaseInsensitive)) {
                    return family;
                }
            }
            return QString();
        }();
        if (!roundedFamily.isEmpty()) {
            f.setFamily(roundedFamily);
        }
    }
    // Rounded to whole pixels, at least 1: 12.4 gives 12, and 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

QPainterPath continuousRect(const QRectF& rect, double radius) {
    QPainterPath path;
    // The radius is capped at half the shorter side: a 40×20 rect with radius 15 uses 10.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Corner curves start a little earlier than a circular arc would (1.28 r)
    // and pull in toward the corner, which softens the join with the sides.
    const double e = std::min({r * 1.28, rect.width() / 2, rect.height() / 2});
    // The control points lie 0.45 e from the corner; for r = 10 in a 100×40 rect, e = 12.8 and c =
    // 5.76. When e reaches half a side, that side has no straight part.
    const double c = e * 0.45;
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    // Traced clockwise, starting where the top-left curve meets the top edge.
    path.moveTo(l + e, t);
    path.lineTo(rt - e, t);
    path.cubicTo(rt - c, t, rt, t + c, rt, t + e);
    path.lineTo(rt, b - e);
    path.cubicTo(rt, b - c, rt - c, b, rt - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + c, b, l, b - c, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + c, l + c, t, l + e, t);
    path.closeSubpath();
    return path;
}

namespace {

// One horizontal box pass of half-width `r` over premultiplied ARGB rows.
void boxPass(const QImage& src, QImage& dst, int r) {
    const int w = src.width(), h = src.height();
    // Each output is the average of the 2r + 1 pixels centred on it.
    const double norm = 1.0 / (2 * r + 1);
    std::vector<int> acc(4);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        int sa = 0, sr = 0, sg = 0, sb = 0;
        // Pixels beyond the row count as transparent, so edges fade out.
        auto at = [&](int x) { return (x < 0 || x >= w) ? QRgb(0) : in[x]; };
        // Primes the sum with the window centred on x = 0.
        for (int x = -r; x <= r; ++x) {
            const QRgb p = at(x);
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int x = 0; x < w; ++x) {
            // The +0.5 rounds to nearest; with premultiplied channels the averages keep their
            // colour where alpha fades.
            out[x] = qRgba(int(sr * norm + 0.5), int(sg * norm + 0.5), int(sb * norm + 0.5),
                           int(sa * norm + 0.5));
            // Slides the window one step: the pixel entering on the right is added, the one
            // leaving on the left is taken away.
            const QRgb add = at(x + r + 1), sub = at(x - r);
            sa += qAlpha(add) - qAlpha(sub);
            sr += qRed(add) - qRed(sub);
            sg += qGreen(add) - qGreen(sub);
            sb += qBlue(add) - qBlue(sub);
        }
    }
}

// Swaps rows and columns, so the row pass can blur columns; the pixels are read as 32-bit QRgb.
QImage transposed(const QImage& image) {
    QImage out(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            reinterpret_cast<QRgb*>(out.scanLine(x))[y] = in[x];
        }
    }
    return out;
}

}  // namespace

QImage blurred(const QImage& image, double radius) {
    // The conversion makes the pixels 32-bit premultiplied, as boxPass and transposed read them.
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this width approximate a Gaussian whose standard
    // deviation is half the blur radius.
    const double sigma = radius / 2;
    // For radius 8, sigma is 4 and sqrt(48.25) - 0.5 ≈ 6.45, so r = 6; for radius 0.5, r rounds to
    // 0 and the image is returned unblurred.
    const int r = int(std::lround(std::sqrt(3 * sigma * sigma + 0.25) - 0.5));
    if (r < 1) {
        return a;
    }
    QImage b(a.size(), a.format());
    // Each round makes three row passes, ending in b, then transposes; after two rounds the image
    // has its first orientation again, blurred both ways.
    for (int pass = 0; pass < 2; ++pass) {
        boxPass(a, b, r);
        boxPass(b, a, r);
        boxPass(a, b, r);
        a = transposed(b);
        // A fresh buffer sized to the transposed image, whose size differs when it is not square.
        b = QImage(a.size(), a.format());
    }
    return a;
}

QImage glowImage(const QPainterPath& path, const QColor& color, double radius, double scale,
                 QPointF* origin) {
    // Room for the blur's tail: a radius of 10 leaves 18 on each side.
    const double margin = radius * 1.6 + 2;
    const QRectF area = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    // Sized in device pixels, with one pixel more each way to cover rounding in toSize.
    QImage image((area.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling and then translating maps a path point p to (p - topLeft) * scale in the image.
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(path, color);
    }
    *origin = area.topLeft();
    QImage out = blurred(image, radius * scale);
    // With this ratio, the image drawn at origin in logical coordinates covers the path at its own
    // size.
    out.setDevicePixelRatio(scale);
    return out;
}

}  // namespace lumelo::paint
