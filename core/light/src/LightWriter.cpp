/*
 * Plays a list of timed brightness steps on the scheduler, each step's afterS counted from the
 * play call. writeChanged skips a value equal to the last one written, and generation_ lets
 * playDue notice that a write ended the plan.
 */
#include "lumelo/light/LightWriter.h"

#include <algorithm>

namespace lumelo {

ScheduledLightWriter::ScheduledLightWriter(Scheduler& scheduler, Clock clock)
    : scheduler_(scheduler), clock_(std::move(clock)) {}

ScheduledLightWriter::~ScheduledLightWriter() {
    stop();
}

void ScheduledLightWriter::stop() {
    // Bumping the generation tells a playDue loop that is still running that its plan is over.
    ++generation_;
    steps_.clear();
    next_ = 0;
    if (timer_) {
        scheduler_.cancel(*timer_);
        timer_.reset();
    }
}

void ScheduledLightWriter::play(std::vector<Step> steps) {
    stop();
    steps_ = std::move(steps);
    startS_ = clock_();
    if (!steps_.empty()) {
        // Only one timer exists at a time: it fires for the first step, and playDue schedules each
        // later one.
        timer_ = scheduler_.schedule(std::max(steps_.front().afterS, 0.0), [this] { playDue(); });
    }
}

void ScheduledLightWriter::writeNow(int brightness) {
    stop();
    writeChanged(brightness);
}

void ScheduledLightWriter::writeChanged(int brightness) {
    if (brightness != written_) {
        written_ = brightness;
        writeOne(brightness);
    }
}

void ScheduledLightWriter::playDue() {
    timer_.reset();
    const auto generation = generation_;
    const double nowS = clock_();
    // Every step already due is written in one pass, so a late timer catches up; the 1e-9 slack
    // keeps rounding from pushing a step due now to another tick.
    while (next_ < steps_.size() && startS_ + steps_[next_].afterS <= nowS + 1e-9) {
        writeChanged(steps_[next_++].brightness);
        if (generation != generation_) {
            return;  // the write failed and its fault ended the plan
        }
    }
    if (next_ < steps_.size()) {
        timer_ = scheduler_.schedule(startS_ + steps_[next_].afterS - nowS, [this] { playDue(); });
    }
}

}  // namespace lumelo
