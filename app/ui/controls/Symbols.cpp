/*
 * Renders single-colour SVG symbols from the ":/symbols" resource folder into square pixmaps. The
 * SVG is drawn, or a hollow square if it doesn't load, and then every covered pixel is refilled in
 * the requested colour. Results are kept in a function-local cache keyed by name, colour, size and
 * ratio, and icon builds its sizes from that same cache.
 */
#include "ui/controls/Symbols.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace lumelo::symbols {

namespace {

QString pathOf(const QString& name) {
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

}  // namespace

QStringList names() {
    QStringList out;
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList({"*.svg"})) {
        // Drops the 4-character ".svg" suffix so the names match what pathOf expects.
        out << file.chopped(4);
    }
    out.sort();
    return out;
}

bool has(const QString& name) {
    return QFile::exists(pathOf(name));
}

QPixmap pixmap(const QString& name, const QColor& color, int size, double dpr) {
    // Nothing here ever removes an entry, so each distinct combination stays for the life of the
    // process.
    static QHash<QString, QPixmap> cache;
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(name, color.name(QColor::HexArgb)).arg(size).arg(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    // Rounds to at least one device pixel: 16 at ratio 1.5 gives 24.
    const int px = std::max(1, int(std::lround(size * dpr)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(pathOf(name));
        if (renderer.isValid()) {
            renderer.render(&p, QRectF(0, 0, px, px));
        } else {
            p.setPen(QPen(Qt::black, std::max(1.0, px / 12.0)));
            p.drawRect(QRectF(px * 0.2, px * 0.2, px * 0.6, px * 0.6));
        }
        // Keep the glyph's coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(dpr);
    cache.insert(key, out);
    return out;
}

QIcon icon(const QString& name, const QColor& color) {
    QIcon out;
    // One pixmap per listed size, all at ratio 1, each going through the cache.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        out.addPixmap(pixmap(name, color, size));
    }
    return out;
}

}  // namespace lumelo::symbols
