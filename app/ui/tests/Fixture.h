#pragma once

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QWidget>
#include <memory>
#include <ostream>

#include "lumelo/light/GlowEngine.h"
#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/Scheduler.h"
#include "lumelo/storage/SettingsStore.h"
#include "ui/adapters/EngineBridge.h"

// Readable QString values in test failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace lumelo::testing {

// A light whose level the test sets.
class FakeDriver final : public LogoDriver {
  public:
    explicit FakeDriver(bool hardware = false) : hardware_(hardware) {}
    bool isHardware() const override { return hardware_; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool on) override { enabled_ = on; }
    double level() const override { return level_; }
    void fade(bool, double) override {}
    void hold() override {}
    void restoreSystemBehavior() override {}
    void displayDidChange(bool) override {}

    bool hardware_;
    bool enabled_ = true;
    double level_ = 0;
};

// Never runs anything: the views' tests do not start the runner.
class IdleScheduler final : public Scheduler {
  public:
    TimerId schedule(double, std::function<void()>) override { return ++last_; }
    void cancel(TimerId) override {}

  private:
    TimerId last_ = 0;
};

// An engine on a fake driver with its bridge.
struct EngineFixture {
    explicit EngineFixture(bool hardware = false) {
        auto owned = std::make_unique<FakeDriver>(hardware);
        driver = owned.get();
        engine = std::make_unique<GlowEngine>(
            std::move(owned), store, [] { return 0.0; }, scheduler);
        bridge = std::make_unique<EngineBridge>(*engine);
    }
    MemorySettingsStore store;
    IdleScheduler scheduler;
    FakeDriver* driver = nullptr;
    std::unique_ptr<GlowEngine> engine;
    std::unique_ptr<EngineBridge> bridge;
};

// The widget laid out at its size and drawn offscreen.
inline QImage render(QWidget& widget) {
    widget.ensurePolished();
    if (widget.layout()) {
        widget.layout()->activate();
    }
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace lumelo::testing
