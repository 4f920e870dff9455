#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumelo/light/BrightnessClient.h"
#include "lumelo/light/LightWriter.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// A light of whole brightness steps (an LED, a USB light) as the hardware
// driver's brightness client. Such lights do not fade by themselves, so the
// client models the fade the driver asks for (the spring curve, starting
// fadeStartLatencyS after the logical state changes) and writes brightness =
// round(level × max brightness) while the light moves: at most 60 writes a
// second, none while it is still, and only when the value has changed by a
// step one can see (visible_steps, or the fade's end): one write for each of
// the 255 steps of a slow fade would mostly change nothing visible. A light
// whose max brightness is 1 switches at level 0.5. Each change of the light's
// course plans the writes of the whole movement at once, and the writer plays
// them: the client itself needs no timer while the light moves. What a plan
// costs follows the visible steps, never the light's range.
//
// The four properties on a light: the backlight mode gates the output (off
// writes 0); the logical state heads the modelled light toward lit or dark;
// the fade duration applies to the next fade, where 1e9 freezes the light and
// 0 hands it back at once: the light gets the brightness and the kernel
// trigger it had before the client took it, a logo light too (a logo dimmed
// by the user stays dimmed while the screens sleep). The level reads the
// model at any time. No keyboard backlights follow
// a light's logical state, so the client lists none.
//
// After a fault (a refused or failed write, the light gone) the client writes
// nothing more and tells `onFault` once, from the scheduler. Main thread only.
class SteppedLightClient final : public BrightnessClient {
  public:
    struct Light {
        std::string name;
        int maxBrightness = 1;
        int brightness = 0;  // when the client takes the light
        bool isLogo = false;
        // A kernel trigger drives the light: the first write ends it with a 0.
        bool hasTrigger = false;
        // That trigger's name, given back with the light; empty when unknown.
        std::string trigger;
    };

    SteppedLightClient(Light light, std::unique_ptr<LightWriter> writer, Scheduler& scheduler,
                       Clock clock, std::function<void(std::string)> onFault);
    ~SteppedLightClient() override;

    SteppedLightClient(const SteppedLightClient&) = delete;
    SteppedLightClient& operator=(const SteppedLightClient&) = delete;

    std::optional<BrightnessValue> copyProperty(std::string_view key) override;
    void setProperty(std::string_view key, const BrightnessValue& value) override;
    bool canSetKeyboardProperty() const override { return false; }
    void setKeyboardProperty(std::string_view, const BrightnessValue&, std::uint64_t) override {}
    std::vector<std::uint64_t> keyboardIds() override { return {}; }

    const Light& light() const { return light_; }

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
    std::optional<double> nextChangeS(double nowS) const;
    void settle(double nowS);
    std::vector<PlannedWrite> planFrom(double nowS) const;
    void replan();
    void handBack();
    void fail(std::string reason);

    Light light_;
    std::unique_ptr<LightWriter> writer_;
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

    // What the light shows: `written_` (unknown while a write may be on its
    // way), last written at `lastWriteS_`, then the writes of the plan the
    // writer plays.
    std::optional<int> written_;
    double lastWriteS_;
    std::vector<PlannedWrite> plan_;
    bool failed_ = false;
    std::optional<Scheduler::TimerId> faultNotice_;
};

}  // namespace lumelo
