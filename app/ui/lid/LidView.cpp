/*
 * Renders the lid picture. LidRenderer prebuilds images for one size, finish and device ratio: a
 * base with shadow, fill, sheen and edge, a wash, unlit and lit logo marks, and two blurred glows.
 * Each paint then only blits these, at opacities derived from the level. LidView stores the level
 * and finish, keeps its accessible name in step with the level as a percentage, and hands each
 * paint to its renderer.
 */
#include "ui/lid/LidView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "ui/controls/Paint.h"
#include "ui/lid/GlowMark.h"

namespace lumelo {

using paint::rgb;
using paint::white;

namespace {

// Width over height of the lid.
constexpr double kAspect = 1.44;

// Sets the ratio before converting, so the pixmap's logical size matches.
QPixmap toPixmap(QImage image, double dpr) {
    image.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(std::move(image));
}

// Sizes round up so that a fractional logical size never loses its last device pixel. The image
// comes back without a device ratio; callers set it.
QImage canvas(const QSizeF& size, double dpr) {
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

QRectF fitLid(const QRectF& space) {
    double w = space.width();
    // Fits by width first. For a 300×180 space, h = 208.3 is too tall, so h becomes 180 and w
    // becomes 259.2.
    double h = w / kAspect;
    if (h > space.height()) {
        h = space.height();
        w = h * kAspect;
    }
    return QRectF(space.center().x() - w / 2, space.center().y() - h / 2, w, h);
}

QString lidAccessibleName(double level) {
    // A level of 0.456 reads "Logo, 46 percent"; out-of-range levels are clamped to 0 or 100
    // first.
    return QStringLiteral("Logo, %1 percent").arg(std::lround(std::clamp(level, 0.0, 1.0) * 100));
}

void LidRenderer::rebuild(const QSizeF& lidSize, LidFinish finish, double dpr) {
    size_ = lidSize;
    finish_ = finish;
    dpr_ = dpr;
    const double W = lidSize.width();
    const QRectF lid(QPointF(0, 0), lidSize);
    // The corner radius is 3.5% of the width.
    const QPainterPath lidShape = paint::continuousRect(lid, 0.035 * W);
    const auto colors = lid_finish::colors(finish);

    // Shadow, lid and sheen.
    {
        QPointF origin;
        // The shadow is the lid shape dropped by 3% of the width and blurred. origin is then used
        // as that image's top-left in lid coordinates, both for the translate below and when
        // painting base_.
        const QImage shadow =
            paint::glowImage(lidShape.translated(0, 0.03 * W), white(0.5), 0.04 * W, dpr, &origin);
        QImage image = canvas(QSizeF(shadow.width(), shadow.height()) / dpr, dpr);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The blurred mask is white; take its alpha in black.
        QImage black = shadow;
        {
            QPainter b(&black);
            // SourceIn keeps each pixel's alpha and replaces its colour with black.
            b.setCompositionMode(QPainter::CompositionMode_SourceIn);
            b.fillRect(QRectF(0, 0, black.width(), black.height()), Qt::black);
        }
        p.drawImage(QPointF(0, 0), black);
        // From here on, drawing is in lid coordinates.
        p.translate(-origin);
        QLinearGradient fill(lid.topLeft(), lid.bottomRight());
        fill.setColorAt(0, colors.lidTopLeading);
        fill.setColorAt(1, colors.lidBottomTrailing);
        p.fillPath(lidShape, fill);
        QLinearGradient sheen(lid.topLeft(), lid.bottomRight());
        sheen.setColorAt(0, white(0.1));
        sheen.setColorAt(0.5, white(0));
        sheen.setColorAt(1, white(0.04));
        p.fillPath(lidShape, sheen);
        // The edge, a 1-wide border inside the lid. It belongs on top of the
        // wash, but the wash has all but faded out where the edge runs, so
        // drawing it here saves a full-size blend per frame.
        QLinearGradient stroke(lid.topLeft(), lid.bottomLeft());
        stroke.setColorAt(0, white(0.35));
        stroke.setColorAt(1, white(0.06));
        p.setPen(QPen(QBrush(stroke), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(paint::continuousRect(lid.adjusted(0.5, 0.5, -0.5, -0.5), 0.035 * W - 0.5));
        p.end();
        base_ = QPixmap::fromImage(image);
        baseOrigin_ = origin;
    }

    // The wash at full strength, clipped to the lid and cropped to its
    // circle; a frame scales it by g.
    {
        // The wash reaches 38% of the width from the centre. The box is that square cut to the lid
        // and widened to whole pixels, so the image covers only where the gradient can be
        // non-zero. For W = 300, reach 114 gives a 228 square inside the lid.
        const double reach = 0.38 * W;
        const QRectF box =
            QRectF(lid.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
                .intersected(lid)
                .toAlignedRect();
        wash_ = canvas(box.size(), dpr);
        wash_.setDevicePixelRatio(dpr);
        washOrigin_ = box.topLeft();
        QPainter p(&wash_);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-box.topLeft());
        QRadialGradient gradient(lid.center(), reach);
        gradient.setColorAt(0, white(0.22));
        gradient.setColorAt(1, white(0));
        p.fillPath(lidShape, gradient);
    }

    // The two marks and their glows.
    const double S = 0.17 * W;
    // The mark sits in a square 17% of the lid's width, centred on the lid.
    const QRectF square(lid.center().x() - S / 2, lid.center().y() - S / 2, S, S);
    const QPainterPath mark = glowMark(square);
    auto markImage = [&](const QColor& color) {
        // The one-pixel margin keeps antialiased edges inside the image.
        const QRectF box = square.adjusted(-1, -1, 1, 1);
        QImage image = canvas(box.size(), dpr);
        image.setDevicePixelRatio(dpr);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-box.topLeft());
        p.fillPath(mark, color);
        p.end();
        // Both mark images use the same box, so one origin serves both.
        markOrigin_ = box.topLeft();
        return QPixmap::fromImage(image);
    };
    unlitMark_ = markImage(colors.unlitMark);
    litMark_ = markImage(white(1));
    // The near glow blurs by 7% of S and the far glow by 28%, giving a tight halo and a wide one.
    glowNear_ = toPixmap(paint::glowImage(mark, white(1), 0.07 * S, dpr, &glowNearOrigin_), dpr);
    glowFar_ =
        toPixmap(paint::glowImage(mark, rgb(0.8, 0.89, 1.0), 0.28 * S, dpr, &glowFarOrigin_), dpr);
}

void LidRenderer::paint(QPainter& painter, const QRectF& lid, double level, LidFinish finish,
                        double dpr) {
    // Lids under 2 px in either direction are skipped.
    if (lid.width() < 2 || lid.height() < 2) {
        return;
    }
    // Rebuilds only when the size, finish or ratio changes, so level changes reuse the cached
    // images. The size is compared exactly, so even a sub-pixel change rebuilds.
    if (lid.size() != size_ || finish != finish_ || dpr != dpr_) {
        rebuild(lid.size(), finish, dpr);
    }
    level = std::clamp(level, 0.0, 1.0);
    // The 0.8 power lifts low levels: level 0.5 gives g ≈ 0.574.
    const double g = std::pow(level, 0.8);
    const QPointF at = lid.topLeft();
    // Whole device pixels keep every draw a plain blit.
    auto snap = [dpr](QPointF p) {
        // At ratio 2, 10.3 becomes round(20.6) / 2 = 10.5.
        return QPointF(std::round(p.x() * dpr) / dpr, std::round(p.y() * dpr) / dpr);
    };
    painter.save();
    painter.drawPixmap(snap(at + baseOrigin_), base_);
    if (g > 0) {
        // Plus adds the wash's light onto the lid instead of blending over it.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setOpacity(g);
        painter.drawImage(snap(at + washOrigin_), wash_);
        // Switching back lets the marks and glows blend normally.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setOpacity(1);
    // The unlit mark always draws at full opacity. The lit mark fades in over it at opacity level
    // (not g), so at level 0 only the unlit mark shows.
    painter.drawPixmap(snap(at + markOrigin_), unlitMark_);
    if (g > 0) {
        // The far glow draws at 0.8·g and the near glow at 0.9·g.
        painter.setOpacity(0.8 * g);
        painter.drawPixmap(snap(at + glowFarOrigin_), glowFar_);
        painter.setOpacity(0.9 * g);
        painter.drawPixmap(snap(at + glowNearOrigin_), glowNear_);
    }
    if (level > 0) {
        painter.setOpacity(level);
        painter.drawPixmap(snap(at + markOrigin_), litMark_);
    }
    // Restoring hands the caller back its own opacity and composition mode.
    painter.restore();
}

LidView::LidView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(lidAccessibleName(0));
    // The view paints with transparency, so Qt must draw what lies behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LidView::setLevel(double level) {
    level = std::clamp(level, 0.0, 1.0);
    // The comparison comes after clamping, so a further out-of-range value past the same bound
    // repaints nothing.
    if (level == level_) {
        return;
    }
    level_ = level;
    const QString name = lidAccessibleName(level);
    // The name changes only when the rounded percentage does, so small level steps leave it alone.
    if (name != accessibleName()) {
        setAccessibleName(name);
    }
    update();
}

void LidView::setFinish(LidFinish finish) {
    if (finish == finish_) {
        return;
    }
    finish_ = finish;
    update();
}

void LidView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The renderer rebuilds its images by itself when the rect's size, the finish or the screen
    // ratio changes.
    renderer_.paint(painter, lidRect(), level_, finish_, devicePixelRatioF());
}

}  // namespace lumelo
