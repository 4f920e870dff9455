#include "ui/controls/Paint.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace lumelo::paint {

QColor primary() {
    return white(1.0);
}
QColor secondary() {
    return white(0.55);
}
QColor tertiary() {
    return white(0.25);
}
QColor green() {
    return rgb(0.19, 0.82, 0.35);
}
QColor orange() {
    return rgb(1.0, 0.62, 0.04);
}
QColor red() {
    return rgb(1.0, 0.27, 0.23);
}
QColor focusRing() {
    return rgb(0.25, 0.6, 1.0);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setPen(QPen(focusRing(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRect(rect.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1)));
    painter.restore();
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

namespace {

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
        x += (rect.width() - width) / 2;
    } else if (alignment & Qt::AlignRight) {
        x += rect.width() - width;
    }
    double baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignVCenter) {
        baseline += (rect.height() - metrics.height()) / 2;
    } else if (alignment & Qt::AlignBottom) {
        baseline += rect.height() - metrics.height();
    }
    for (const QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        const double cell = c.isDigit() ? digit : advance;
        painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
        x += cell;
    }
}

QFont font(double pixelSize, QFont::Weight weight, FontDesign design) {
    QFont f;
    if (design == FontDesign::rounded) {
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
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

QPainterPath continuousRect(const QRectF& rect, double radius) {
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Corner curves start a little earlier than a circular arc would (1.28 r)
    // and pull in toward the corner, which softens the join with the sides.
    const double e = std::min({r * 1.28, rect.width() / 2, rect.height() / 2});
    const double c = e * 0.45;
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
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
    const double norm = 1.0 / (2 * r + 1);
    std::vector<int> acc(4);
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        int sa = 0, sr = 0, sg = 0, sb = 0;
        auto at = [&](int x) { return (x < 0 || x >= w) ? QRgb(0) : in[x]; };
        for (int x = -r; x <= r; ++x) {
            const QRgb p = at(x);
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int x = 0; x < w; ++x) {
            out[x] = qRgba(int(sr * norm + 0.5), int(sg * norm + 0.5), int(sb * norm + 0.5),
                           int(sa * norm + 0.5));
            const QRgb add = at(x + r + 1), sub = at(x - r);
            sa += qAlpha(add) - qAlpha(sub);
            sr += qRed(add) - qRed(sub);
            sg += qGreen(add) - qGreen(sub);
            sb += qBlue(add) - qBlue(sub);
        }
    }
}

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
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this width approximate a Gaussian whose standard
    // deviation is half the blur radius.
    const double sigma = radius / 2;
    const int r = int(std::lround(std::sqrt(3 * sigma * sigma + 0.25) - 0.5));
    if (r < 1) {
        return a;
    }
    QImage b(a.size(), a.format());
    for (int pass = 0; pass < 2; ++pass) {
        boxPass(a, b, r);
        boxPass(b, a, r);
        boxPass(a, b, r);
        a = transposed(b);
        b = QImage(a.size(), a.format());
    }
    return a;
}

QImage glowImage(const QPainterPath& path, const QColor& color, double radius, double scale,
                 QPointF* origin) {
    const double margin = radius * 1.6 + 2;
    const QRectF area = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage image((area.size() * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(path, color);
    }
    *origin = area.topLeft();
    QImage out = blurred(image, radius * scale);
    out.setDevicePixelRatio(scale);
    return out;
}

}  // namespace lumelo::paint
