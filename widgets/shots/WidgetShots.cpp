// Pictures of the desktop widget in fixed states, for the README:
//   lumelo-widget-shots DIR
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "GlowWidgetView.h"

using namespace lumelo;

namespace {

// The widget on a plain desktop-coloured backdrop (at twice the pixel
// density unless QT_SCALE_FACTOR says otherwise).
void shoot(WidgetFamily family, const GlowState& state, const QString& path) {
    // The view is built from the family and state, and grab() renders it to a pixmap whose device
    // pixel ratio follows QT_SCALE_FACTOR, so the backdrop below takes its scale from that pixmap.
    GlowWidgetView view(family, state);
    const QPixmap widget = view.grab();
    const double scale = widget.devicePixelRatio();
    const int margin = 24;
    // The image is sized in device pixels: the logical size plus a 24-pixel margin on every side,
    // times the scale. At scale 2 that adds 96 device pixels to each dimension. Setting the same
    // ratio on the image lets the painter work in logical units, so a margin of 24 lands 48 device
    // pixels in.
    QImage image((view.size() + QSize(2 * margin, 2 * margin)) * scale,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // The backdrop is filled before drawing so that any translucent edges of the widget blend onto
    // it.
    image.fill(QColor(58, 64, 82));
    QPainter p(&image);
    p.drawPixmap(margin, margin, widget);
    // Painting is ended before saving so that the image is not still held by the painter.
    p.end();
    // A failed write is only reported: the remaining shots are still taken and main returns 0.
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Both variables are set before QApplication exists because it reads them on construction. A
    // value the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    QApplication app(argc, argv);
    // With no argument the pictures go to the current directory; each file name is appended after
    // a slash.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const GlowState on = GlowState::sample();
    // This off state still carries an effect and a brightness, so the pictures show how the off
    // look ignores them.
    const GlowState off{false, GlowEffect::breathe, 0.6};
    shoot(WidgetFamily::small, on, dir + "/widget-small-on.png");
    shoot(WidgetFamily::small, off, dir + "/widget-small-off.png");
    shoot(WidgetFamily::medium, on, dir + "/widget-medium-on.png");
    shoot(WidgetFamily::medium, off, dir + "/widget-medium-off.png");
    return 0;
}
