#include "lumelo/platform/LedClient.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lumelo/light/Spring.h"

namespace lumelo {

namespace {
namespace key = brightness_key;

constexpr double startLatencyS = 0.018;
// Fades this long are freezes: the light would not move a step in a lifetime.
constexpr double frozenS = 1e8;
// The level has crossed a step this long after the curve says it reaches it.
constexpr double crossingS = 1e-4;
// The least change of lightness (CIE L*, 0 to 100) worth a write: about the
// smallest difference people see, and finer than an LED of 255 steps can go
// near dark anyway (its first steps are 3.5 apart).
constexpr double visibleStep = 2.0;

// The lightness (CIE L*, 0 to 100) seen at a share of the full light output.
double lightness(double share) {
    constexpr double linearBelow = 216.0 / 24389;
    return share > linearBelow ? 116 * std::cbrt(share) - 16 : share * 24389.0 / 27;
}
}  // namespace

LedClient::LedClient(Led led, std::unique_ptr<LedWriter> writer, Scheduler& scheduler, Clock clock,
                     std::function<void(std::string)> onFault)
    : led_(std::move(led)),
      writer_(std::move(writer)),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      onFault_(std::move(onFault)),
      mode_(led_.brightness > 0 ? 2.0 : 0.0),
      fadeStartS_(clock_()),
      fadeFrom_(std::clamp(double(led_.brightness) / led_.maxBrightness, 0.0, 1.0)),
      written_(led_.brightness),
      lastWriteS_(-std::numeric_limits<double>::infinity()) {
    writer_->setFaultHandler([this](std::string reason) { fail(std::move(reason)); });
}

LedClient::~LedClient() {
    for (auto& timer : {tick_, faultNotice_}) {
        if (timer) {
            scheduler_.cancel(*timer);
        }
    }
}

std::optional<BrightnessValue> LedClient::copyProperty(std::string_view name) {
    if (name == key::backlightMode) {
        return mode_;
    }
    if (name == key::levelState) {
        return BrightnessDictionary{{std::string(key::levelFactor), levelAt(clock_())}};
    }
    return std::nullopt;
}

void LedClient::setProperty(std::string_view name, const BrightnessValue& value) {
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
    } else if (name == key::logicalState) {
        const bool lit = *number >= 1.5;
        if (lit == headingLit_) {
            return;  // only a change of state starts a fade
        }
        fadeFrom_ = levelAt(nowS);
        fadeStartS_ = nowS + startLatencyS;
        fadeDurationS_ = nextFadeS_;
        headingLit_ = lit;
        handedBack_ = false;
    } else {
        return;
    }
    outputAt(nowS);
}

double LedClient::levelAt(double nowS) const {
    if (handedBack_) {
        return led_.isLogo ? 1.0 : double(led_.brightness) / led_.maxBrightness;
    }
    const double heading = headingLit_ ? 1.0 : 0.0;
    return fadeFrom_ +
           (heading - fadeFrom_) * spring::progress((nowS - fadeStartS_) / fadeDurationS_);
}

int LedClient::brightnessFor(double level) const {
    level = std::clamp(level, 0.0, 1.0);
    if (led_.maxBrightness == 1) {
        return level >= 0.5 ? 1 : 0;
    }
    return int(std::lround(level * led_.maxBrightness));
}

int LedClient::targetAt(double nowS) const {
    if (std::int64_t(mode_) == 0) {
        return 0;
    }
    if (handedBack_) {
        return led_.isLogo ? led_.maxBrightness : led_.brightness;
    }
    return brightnessFor(levelAt(nowS));
}

// The first brightness after `value`, on the way to where the light heads,
// that looks different: a step of lightness a person can just see, or the
// end of the fade. Writing the steps in between would cost a write each and
// change nothing one can see (near full brightness one step of 255 changes
// the lightness by 0.15).
int LedClient::nextVisible(int value) const {
    const int end = headingLit_ ? led_.maxBrightness : 0;
    const int direction = headingLit_ ? 1 : -1;
    const double from = lightness(double(value) / led_.maxBrightness);
    int next = value;
    while (next != end) {
        next += direction;
        if (std::abs(lightness(double(next) / led_.maxBrightness) - from) >= visibleStep) {
            break;
        }
    }
    return next;
}

// When the written value will next change while the light moves.
std::optional<double> LedClient::nextChangeS(double nowS) const {
    const double endS = fadeStartS_ + fadeDurationS_;
    if (handedBack_ || std::int64_t(mode_) == 0 || fadeDurationS_ >= frozenS || nowS >= endS) {
        return std::nullopt;
    }
    const int value = brightnessFor(levelAt(std::max(nowS, fadeStartS_)));
    const double heading = headingLit_ ? 1.0 : 0.0;
    const int next = nextVisible(value);
    if (next == value || heading == fadeFrom_) {
        return std::nullopt;
    }
    // The level at which round() reaches `next` (0.5 for a two-state LED).
    const double step = (headingLit_ ? next - 0.5 : next + 0.5) / led_.maxBrightness;
    const double progress = (step - fadeFrom_) / (heading - fadeFrom_);
    const double t = spring::timeForProgress(progress);
    const double atS = fadeStartS_ + t * fadeDurationS_ + crossingS;
    // The curve reaches its end only at t = 1.
    return std::max(std::min(atS, endS + crossingS), nowS);
}

// Makes sure the LED is brought up to date at `timeS`, or as soon after it as
// the write rate allows.
void LedClient::outputAt(double timeS) {
    if (failed_) {
        return;
    }
    const double atS = std::max(timeS, lastWriteS_ + 1 / maxWritesPerS);
    if (tick_ && tickAtS_ <= atS) {
        return;
    }
    if (tick_) {
        scheduler_.cancel(*tick_);
    }
    tickAtS_ = atS;
    tick_ = scheduler_.schedule(atS - clock_(), [this] {
        tick_.reset();
        output();
    });
}

void LedClient::output() {
    const double nowS = clock_();
    const int target = targetAt(nowS);
    if (target != written_) {
        write(target, LedWriter::Timing::queued);
    }
    if (auto nextS = nextChangeS(nowS)) {
        outputAt(std::max(*nextS, nowS + 0.001));
    }
}

void LedClient::write(int brightness, LedWriter::Timing timing) {
    if (failed_) {
        return;
    }
    if (led_.hasTrigger) {
        // Writing 0 is what ends a kernel trigger; without it a blinking
        // trigger would keep overriding the level.
        led_.hasTrigger = false;
        if (brightness != 0) {
            writer_->write(0, timing);
        }
    }
    writer_->write(brightness, timing);
    written_ = brightness;
    lastWriteS_ = clock_();
}

void LedClient::handBack() {
    handedBack_ = true;
    if (tick_) {
        scheduler_.cancel(*tick_);
        tick_.reset();
    }
    // The process may end right after: write now, not at the next tick.
    const int target = targetAt(clock_());
    if (target != written_) {
        write(target, LedWriter::Timing::now);
    }
}

void LedClient::fail(std::string reason) {
    if (failed_) {
        return;
    }
    failed_ = true;
    if (tick_) {
        scheduler_.cancel(*tick_);
        tick_.reset();
    }
    std::error_code error;
    if (!std::filesystem::exists(led_.folder, error)) {
        reason = "The light " + led_.name + " is gone.";
    }
    faultNotice_ = scheduler_.schedule(0, [this, reason = std::move(reason)] {
        faultNotice_.reset();
        // The handler may well destroy this client: call a copy.
        if (auto notify = onFault_) {
            notify(reason);
        }
    });
}

}  // namespace lumelo
