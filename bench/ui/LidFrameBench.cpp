// One frame of the live lid at 340 wide: what the main window draws up to 30
// times a second. The first frame builds the cached layers; the loop measures
// the frames after it, at a level that changes every frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "ui/lid/AmbientGlow.h"
#include "ui/lid/LidView.h"

namespace {

void lidFrame(benchmark::State& state, lumelo::LidFinish finish) {
    const double width = 340;
    QImage target(QSize(420, 320), QImage::Format_ARGB32_Premultiplied);
    lumelo::LidRenderer renderer;
    const QRectF lid(40, 40, width, width / 1.44);
    double level = 0;
    for (auto _ : state) {
        level = level >= 1 ? 0 : level + 0.013;
        QPainter painter(&target);
        painter.fillRect(target.rect(), Qt::black);
        renderer.paint(painter, lid, level, finish, 1.0);
    }
}
BENCHMARK_CAPTURE(lidFrame, spaceBlack, lumelo::LidFinish::spaceBlack)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(lidFrame, silver, lumelo::LidFinish::silver)->Unit(benchmark::kMicrosecond);

// The same at twice the pixel density.
void lidFrameHiDpi(benchmark::State& state) {
    QImage target(QSize(840, 640), QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    lumelo::LidRenderer renderer;
    const QRectF lid(40, 40, 340, 340 / 1.44);
    double level = 0;
    for (auto _ : state) {
        level = level >= 1 ? 0 : level + 0.013;
        QPainter painter(&target);
        painter.fillRect(QRectF(0, 0, 420, 320), Qt::black);
        renderer.paint(painter, lid, level, lumelo::LidFinish::spaceBlack, 2.0);
    }
}
BENCHMARK(lidFrameHiDpi)->Unit(benchmark::kMicrosecond);

// Building the cached layers once (a resize or a change of finish).
void lidLayers(benchmark::State& state) {
    QImage target(QSize(420, 320), QImage::Format_ARGB32_Premultiplied);
    bool silver = false;
    lumelo::LidRenderer renderer;
    for (auto _ : state) {
        silver = !silver;
        QPainter painter(&target);
        renderer.paint(painter, QRectF(40, 40, 340, 340 / 1.44), 0.5,
                       silver ? lumelo::LidFinish::silver : lumelo::LidFinish::spaceBlack, 1.0);
    }
}
BENCHMARK(lidLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
