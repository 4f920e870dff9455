#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumelo/light/BrightnessClient.h"
#include "lumelo/platform/LedWriter.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// One LED class device as the hardware driver's brightness client. The
// kernel's LEDs do not fade by themselves, so the client models the fade the
// driver asks for (the spring curve, starting 0.018 s after the logical state
// changes) and writes brightness = round(level × max_brightness) while the
// light moves: at most 60 writes a second, none while it is still, and only
// when the value has changed by a step one can see (a change of lightness of
// at least 2.3 on the CIE L* scale of 100, or the fade's end): one write for
// each of the 255 steps of a slow fade would mostly change nothing visible. An LED
// whose max_brightness is 1 switches at level 0.5. Each change of the light's
// course plans the writes of the whole movement at once, and the writer plays
// them: the client itself needs no timer while the light moves.
//
// The four properties on an LED: the backlight mode gates the output (off
// writes 0); the logical state heads the modelled light toward lit or dark;
// the fade duration applies to the next fade, where 1e9 freezes the light and
// 0 hands it back at once: the LED gets the brightness it had before the
// client took it (full brightness for a logo LED, whose own behaviour is lit).
// The level reads the model at any time. No keyboard backlights follow an
// LED's logical state, so the client lists none.
//
// After a fault (a refused or failed write, the LED gone) the client writes
// nothing more and tells `onFault` once, from the scheduler. Main thread only.
class LedClient final : public BrightnessClient {
  public:
    struct Led {
        std::string name;
        std::filesystem::path folder;  // /sys/class/leds/NAME
        int maxBrightness = 1;
        int brightness = 0;  // when the client takes the LED
        bool isLogo = false;
        // A kernel trigger drives the LED: the first write ends it with a 0.
        bool hasTrigger = false;
    };

    LedClient(Led led, std::unique_ptr<LedWriter> writer, Scheduler& scheduler, Clock clock,
              std::function<void(std::string)> onFault);
    ~LedClient() override;

    LedClient(const LedClient&) = delete;
    LedClient& operator=(const LedClient&) = delete;

    std::optional<BrightnessValue> copyProperty(std::string_view key) override;
    void setProperty(std::string_view key, const BrightnessValue& value) override;
    bool canSetKeyboardProperty() const override { return false; }
    void setKeyboardProperty(std::string_view, const BrightnessValue&, std::uint64_t) override {}
    std::vector<std::uint64_t> keyboardIds() override { return {}; }

    const Led& led() const { return led_; }

    // The most writes a second.
    static constexpr double maxWritesPerS = 60;

  private:
    // A write of the plan, at a time of the client's clock.
    struct PlannedWrite {
        double atS;
        int brightness;
    };

    double levelAt(double nowS) const;
    int brightnessFor(double level) const;
    int targetAt(double nowS) const;
    bool looksDifferent(int a, int b) const;
    int nextVisible(int value) const;
    std::optional<double> nextChangeS(double nowS) const;
    void settle(double nowS);
    std::vector<PlannedWrite> planFrom(double nowS) const;
    void replan();
    void handBack();
    void fail(std::string reason);

    Led led_;
    std::unique_ptr<LedWriter> writer_;
    Scheduler& scheduler_;
    Clock clock_;
    std::function<void(std::string)> onFault_;

    double mode_;
    bool headingLit_ = true;
    double nextFadeS_ = 1e9;
    double fadeStartS_;
    double fadeFrom_;
    double fadeDurationS_ = 1e9;
    bool handedBack_ = false;

    // What the LED shows: `written_` (unknown while a write may be on its
    // way), last written at `lastWriteS_`, then the writes of the plan the
    // writer plays.
    std::optional<int> written_;
    double lastWriteS_;
    std::vector<PlannedWrite> plan_;
    bool failed_ = false;
    std::optional<Scheduler::TimerId> faultNotice_;
};

}  // namespace lumelo
