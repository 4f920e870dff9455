#include "lumelo/light/SteppedLightClient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lumelo/light/LogoDriver.h"
#include "lumelo/light/Spring.h"
#include "lumelo/light/VisibleSteps.h"

namespace lumelo {

namespace {
namespace key = brightness_key;

// Fades this long are freezes: the light would not move a step in a lifetime.
constexpr double frozenS = 1e8;
// The level has crossed a step this long after the curve says it reaches it.
constexpr double crossingS = 1e-4;
// A planned write due less than this long ago may not have been played yet.
constexpr double onItsWayS = 0.05;
}  // namespace

SteppedLightClient::SteppedLightClient(Light light, std::unique_ptr<LightWriter> writer,
                                       Scheduler& scheduler, Clock clock,
                                       std::function<void(std::string)> onFault)
    : light_(std::move(light)),
      writer_(std::move(writer)),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      onFault_(std::move(onFault)),
      mode_(light_.brightness > 0 ? 2.0 : 0.0),
      fadeStartS_(clock_()),
      fadeFrom_(std::clamp(double(light_.brightness) / light_.maxBrightness, 0.0, 1.0)),
      written_(light_.brightness),
      lastWriteS_(-std::numeric_limits<double>::infinity()) {
    writer_->setFaultHandler([this](std::string reason) { fail(std::move(reason)); });
}

SteppedLightClient::~SteppedLightClient() {
    if (faultNotice_) {
        scheduler_.cancel(*faultNotice_);
    }
}

std::optional<BrightnessValue> SteppedLightClient::copyProperty(std::string_view name) {
    if (name == key::backlightMode) {
        return mode_;
    }
    if (name == key::levelState) {
        return BrightnessDictionary{{std::string(key::levelFactor), levelAt(clock_())}};
    }
    return std::nullopt;
}

void SteppedLightClient::setProperty(std::string_view name, const BrightnessValue& value) {
    const auto number = brightnessNumber(value);
    if (!number) {
        return;
    }
    const double nowS = clock_();
    if (name == key::backlightMode) {
        mode_ = *number;
    } else if (name == key::fadeDuration) {
        if (*number <= 0) {
            handBack();
            return;
        }
        nextFadeS_ = *number;
        return;  // it applies to the next fade
    } else if (name == key::logicalState) {
        const bool lit = *number >= 1.5;
        if (lit == headingLit_) {
            return;  // only a change of state starts a fade
        }
        fadeFrom_ = levelAt(nowS);
        fadeStartS_ = nowS + fadeStartLatencyS;
        fadeDurationS_ = nextFadeS_;
        headingLit_ = lit;
        handedBack_ = false;
    } else {
        return;
    }
    replan();
}

double SteppedLightClient::levelAt(double nowS) const {
    if (handedBack_) {
        return double(light_.brightness) / light_.maxBrightness;
    }
    const double heading = headingLit_ ? 1.0 : 0.0;
    return fadeFrom_ +
           (heading - fadeFrom_) * spring::progress((nowS - fadeStartS_) / fadeDurationS_);
}

int SteppedLightClient::brightnessFor(double level) const {
    level = std::clamp(level, 0.0, 1.0);
    if (light_.maxBrightness == 1) {
        return level >= 0.5 ? 1 : 0;
    }
    return int(std::lround(level * light_.maxBrightness));
}

int SteppedLightClient::targetAt(double nowS) const {
    if (std::int64_t(mode_) == 0) {
        return 0;
    }
    if (handedBack_) {
        return light_.brightness;
    }
    return brightnessFor(levelAt(nowS));
}

bool SteppedLightClient::looksDifferent(int a, int b) const {
    return visible_steps::differ(a, b, light_.maxBrightness);
}

// When the written value will next change while the light moves.
std::optional<double> SteppedLightClient::nextChangeS(double nowS) const {
    const double endS = fadeStartS_ + fadeDurationS_;
    if (handedBack_ || std::int64_t(mode_) == 0 || fadeDurationS_ >= frozenS || nowS >= endS) {
        return std::nullopt;
    }
    const int value = brightnessFor(levelAt(std::max(nowS, fadeStartS_)));
    const double heading = headingLit_ ? 1.0 : 0.0;
    // The first brightness on the way that one can see: writing the steps in
    // between would cost a write each and change nothing visible (near full
    // brightness one step of 255 changes the lightness by 0.15).
    const int next =
        visible_steps::next(value, headingLit_ ? light_.maxBrightness : 0, light_.maxBrightness);
    if (next == value || heading == fadeFrom_) {
        return std::nullopt;
    }
    // The level at which round() reaches `next` (0.5 for a two-state LED).
    const double step = (headingLit_ ? next - 0.5 : next + 0.5) / light_.maxBrightness;
    const double progress = (step - fadeFrom_) / (heading - fadeFrom_);
    const double t = spring::timeForProgress(progress);
    const double atS = fadeStartS_ + t * fadeDurationS_ + crossingS;
    // The curve reaches its end only at t = 1.
    return std::max(std::min(atS, endS + crossingS), nowS);
}

// Folds the planned writes that are due by `nowS` into what was written. A
// write due only just now may still be on its way (the writer plays it a
// moment later): the LED's value is then not known for sure, and the next
// plan writes its first value whatever it is.
void SteppedLightClient::settle(double nowS) {
    auto due = plan_.begin();
    while (due != plan_.end() && due->atS <= nowS) {
        const bool surelyDone = due->atS <= nowS - onItsWayS;
        written_ = surelyDone ? std::optional(due->brightness) : std::nullopt;
        lastWriteS_ = due->atS;  // for the write rate, it counts as written
        if (surelyDone) {
            light_.hasTrigger = false;
        }
        ++due;
    }
    plan_.erase(plan_.begin(), due);
}

// The writes that bring the LED along the light's course from `nowS` on: at
// each time the written value would change, or as soon after it as the write
// rate allows, until the light rests.
std::vector<SteppedLightClient::PlannedWrite> SteppedLightClient::planFrom(double nowS) const {
    // Far more than the visible steps of any fade: a bound, not a budget.
    constexpr int mostTurns = 100'000;
    std::vector<PlannedWrite> plan;
    std::optional<int> value = written_;
    double lastS = lastWriteS_;
    double timeS = std::max(nowS, lastS + 1 / maxWritesPerS);
    for (int turn = 0; turn < mostTurns; ++turn) {
        const int target = targetAt(timeS);
        const auto nextS = nextChangeS(timeS);
        // On the way, only a change one can see is written (a new course may
        // start a hair's breadth from what the LED shows); where the light
        // comes to rest, the exact value.
        if (target != value && (!nextS || !value || looksDifferent(*value, target))) {
            if (light_.hasTrigger && plan.empty() && target != 0) {
                // Writing 0 is what ends a kernel trigger; without it a
                // blinking trigger would keep overriding the level.
                plan.push_back({timeS, 0});
            }
            plan.push_back({timeS, target});
            value = target;
            lastS = timeS;
        }
        if (!nextS) {
            break;
        }
        timeS = std::max({*nextS, timeS + 0.001, lastS + 1 / maxWritesPerS});
    }
    return plan;
}

// Plans the writes anew from now and hands them to the writer.
void SteppedLightClient::replan() {
    if (failed_) {
        return;
    }
    const double nowS = clock_();
    settle(nowS);
    plan_ = planFrom(nowS);
    std::vector<LightWriter::Step> steps;
    steps.reserve(plan_.size());
    for (const auto& write : plan_) {
        steps.push_back({write.atS - nowS, write.brightness});
    }
    writer_->play(std::move(steps));
}

void SteppedLightClient::handBack() {
    handedBack_ = true;
    if (failed_) {
        return;
    }
    const double nowS = clock_();
    settle(nowS);
    plan_.clear();
    // The process may end right after: write now, not at the next tick.
    const int target = targetAt(nowS);
    if (written_ == target) {
        writer_->play({});
    } else {
        if (light_.hasTrigger && target != 0 && light_.trigger.empty()) {
            writer_->writeNow(0);
        }
        light_.hasTrigger = false;
        written_ = target;
        lastWriteS_ = nowS;
        writer_->writeNow(target);
    }
    if (!light_.trigger.empty()) {
        // The trigger drives the light from here on, and what it shows is its
        // own: the next take-over ends it again and writes its first value.
        writer_->restoreTrigger(light_.trigger);
        light_.hasTrigger = true;
        written_.reset();
    }
}

void SteppedLightClient::fail(std::string reason) {
    if (failed_) {
        return;
    }
    failed_ = true;
    settle(clock_());
    plan_.clear();
    writer_->play({});
    faultNotice_ = scheduler_.schedule(0, [this, reason = std::move(reason)] {
        faultNotice_.reset();
        // The handler may well destroy this client: call a copy.
        if (auto notify = onFault_) {
            notify(reason);
        }
    });
}

}  // namespace lumelo
