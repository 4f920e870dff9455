// From a reload request on the session bus to the widget painted anew: the
// widget's own window, feed and settings file, offscreen, with the request
// posted from a second connection to the same bus. Prints the median, p95
// and worst of 50 rounds.
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "GlowStateFeed.h"
#include "WidgetWindow.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/storage/AtomicFile.h"

using namespace lumelo;

namespace {

// Quits `loop` once the view has been painted and the paint has finished.
class PaintWatch : public QObject {
  public:
    // Holds references only, so the loop and clock must outlive the watch; paintedNs stays 0 until
    // a paint is seen.
    PaintWatch(QEventLoop& loop, QElapsedTimer& clock) : loop_(loop), clock_(clock) {}
    qint64 paintedNs = 0;

  protected:
    // Returns false so the paint still reaches the view, and defers the timing to a zero-delay
    // timer so the clock is read after the paint handler has run.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QTimer::singleShot(0, this, [this] {
                paintedNs = clock_.nsecsElapsed();
                loop_.quit();
            });
        }
        return false;
    }

  private:
    QEventLoop& loop_;
    QElapsedTimer& clock_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    // A second, named connection makes the request travel through the bus daemon to the widget's
    // connection instead of staying within one connection.
    auto poster = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "poster");
    if (!bus.isConnected() || !poster.isConnected()) {
        std::fprintf(stderr, "widget_reload_bench needs a session bus\n");
        return 1;
    }
    QTemporaryDir folder;
    const std::filesystem::path settings = folder.filePath("defaults.json").toStdString();
    MemorySettingsStore placementStore;
    WidgetPlacement placement(placementStore);
    WidgetWindow window(WidgetFamily::medium, placement, [](const GlowCommand&) {});
    BusNotificationCenter widgetSide(bus);
    BusNotificationCenter appSide(poster);
    GlowStateFeed feed(settings, widgetSide,
                       [&](const GlowState& state) { window.view().setState(state); });
    widgetSide.flush();
    feed.readNow();
    window.show();

    QEventLoop loop;
    QElapsedTimer clock;
    PaintWatch watch(loop, clock);
    window.view().installEventFilter(&watch);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);

    std::vector<double> ms;
    // 51 rounds: round 0 is dropped at the check below, so 50 timings remain.
    for (int round = 0; round < 51; ++round) {
        // Alternating the brightness between 0.2 and 1.0 gives each round a different state to
        // show.
        writeFileAtomically(settings, round % 2 ? R"({"isOn": true, "brightness": 0.2})"
                                                : R"({"isOn": true, "brightness": 1.0})");
        // Reset before each round so a round without a paint is caught below.
        watch.paintedNs = 0;
        clock.start();
        appSide.post(bus::reloadTimelinesNotification, {{"kind", std::string(bus::widgetKind)}});
        // If no paint comes within 2000 ms, the timer quits the loop with paintedNs still 0.
        timeout.start(2000);
        loop.exec();
        if (watch.paintedNs == 0) {
            std::fprintf(stderr, "no repaint within 2 s\n");
            return 1;
        }
        if (round > 0) {  // the first round warms the caches
            ms.push_back(watch.paintedNs / 1e6);
        }
    }
    // With 50 sorted timings, the median is ms[25], p95 is ms[50 * 95 / 100] = ms[47], and the max
    // is ms[49].
    std::sort(ms.begin(), ms.end());
    std::printf(
        "reload request -> widget repainted   median %.2f ms, p95 %.2f ms, max %.2f ms over %zu "
        "rounds\n",
        ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size());
    return 0;
}
