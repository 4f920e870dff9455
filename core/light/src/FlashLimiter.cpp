/*
 * Counts the light's swings between bright and dark and keeps a movement within the allowed number
 * of swings per window. SwingCounter follows the sampled level: once the range spans the
 * hysteresis it takes a direction, follows the extreme, and closes a swing when the light turns
 * back by the hysteresis. FlashLimiter feeds it each observed level and trims old swings. allow
 * tries a move on a copy of the counter, padded by the expected overshoot, and when that is
 * refused it bisects for the farthest share of the move that still fits.
 */
#include "lumelo/light/FlashLimiter.h"

#include <algorithm>
#include <cmath>

namespace lumelo {

// A swing counts only when it is at least smallestSwing deep and its darker end lies below
// darkerEndBelow; a swing kept entirely above that bound never counts.
bool SwingCounter::counts(double from, double to) {
    return std::abs(to - from) >= smallestSwing && std::min(from, to) < darkerEndBelow;
}

void SwingCounter::update(Point& point, double timeS, double level, bool higherWins) const {
    // Positive when the light has moved toward the point since the last sample, e.g. it has risen
    // while a high point is being followed.
    const double towardPoint = higherWins ? level - lastLevel_ : lastLevel_ - level;
    if (higherWins ? level > point.level : level < point.level) {
        point = {level, timeS};
    } else if (std::abs(level - point.level) <= atTurnWithin || towardPoint > atTurnWithin) {
        // Still there, or on its way back there: the light has not set off yet.
        point.leftS = timeS;
    }
}

// The earliest time at which a swing not yet closed could start. Until a direction is known, both
// the low point and the high point are candidates.
double SwingCounter::earliestOpenS() const {
    if (direction_ == 0) {
        return std::min(low_.leftS, high_.leftS);
    }
    return std::min(turn_.leftS, extreme_.leftS);
}

void SwingCounter::add(double timeS, double level) {
    if (!started_) {
        started_ = true;
        // The first sample seeds both points, with a range of zero.
        low_ = high_ = {level, timeS};
        lastLevel_ = level;
        return;
    }
    // With no direction yet, the range only widens until it spans the hysteresis.
    if (direction_ == 0) {
        update(low_, timeS, level, false);
        update(high_, timeS, level, true);
        lastLevel_ = level;
        if (high_.level - low_.level >= hysteresis) {
            // The level that just moved the range is where the light is now.
            const bool rising = high_.level == level;
            direction_ = rising ? 1 : -1;
            turn_ = rising ? low_ : high_;
            extreme_ = rising ? high_ : low_;
        }
        return;
    }
    const bool rising = direction_ > 0;
    // Once moving, only the extreme follows the light. A retreat of the hysteresis from it closes
    // the swing from the turn to the extreme. For example, rising from 0.1 to 0.9, a drop to 0.9
    // minus the hysteresis records 0.1 to 0.9 if that swing counts.
    update(extreme_, timeS, level, rising);
    lastLevel_ = level;
    if (std::abs(extreme_.level - level) >= hysteresis) {
        if (counts(turn_.level, extreme_.level)) {
            finished_.push_back({turn_.leftS, turn_.level, extreme_.level});
        }
        // The extreme becomes the next turn, and the current level starts the new extreme.
        turn_ = extreme_;
        extreme_ = {level, timeS};
        direction_ = -direction_;
    }
}

std::vector<Swing> SwingCounter::swings() const {
    std::vector<Swing> out = finished_;
    // The open swing is included as if it ended at the current extreme.
    if (direction_ != 0 && counts(turn_.level, extreme_.level)) {
        out.push_back({turn_.leftS, turn_.level, extreme_.level});
    }
    return out;
}

int SwingCounter::forgetBefore(double timeS) {
    // Drops the leading swings up to the first one that starts at or after timeS, and returns how
    // many were dropped.
    const auto end = std::find_if(finished_.begin(), finished_.end(),
                                  [timeS](const Swing& swing) { return swing.startS >= timeS; });
    const auto count = static_cast<int>(end - finished_.begin());
    finished_.erase(finished_.begin(), end);
    return count;
}

std::vector<Swing> SwingCounter::busiestWindow(const std::vector<Swing>& swings, double windowS) {
    // Two pointers over swings sorted by start. For each first swing, last advances past every
    // swing that starts less than windowS after it. A tie keeps the earliest window, and an empty
    // list gives an empty window.
    std::size_t bestFirst = 0;
    std::size_t bestCount = 0;
    std::size_t last = 0;
    for (std::size_t first = 0; first < swings.size(); ++first) {
        last = std::max(last, first);
        while (last < swings.size() && swings[last].startS < swings[first].startS + windowS) {
            ++last;
        }
        if (last - first > bestCount) {
            bestCount = last - first;
            bestFirst = first;
        }
    }
    return {swings.begin() + static_cast<std::ptrdiff_t>(bestFirst),
            swings.begin() + static_cast<std::ptrdiff_t>(bestFirst + bestCount)};
}

int SwingCounter::mostInAnyWindow(const std::vector<Swing>& swings, double windowS) {
    return static_cast<int>(busiestWindow(swings, windowS).size());
}

void FlashLimiter::observe(double timeS, double level) {
    seen_.add(timeS, level);
    // Keeps the highest count ever seen in one window.
    mostInOneSecond_ = std::max(mostInOneSecond_, SwingCounter::mostInAnyWindow(seen_.swings()));
    // Only the window before the next swing matters to what comes next.
    forgotten_ += seen_.forgetBefore(seen_.earliestOpenS() - 2 * windowS);
}

int FlashLimiter::swingCount() const {
    // forgotten_ keeps the total, so trimming old swings never lowers this count.
    return forgotten_ + static_cast<int>(seen_.swings().size());
}

bool FlashLimiter::fits(const SwingCounter& trial) const {
    const std::vector<Swing> before = seen_.swings();
    const std::vector<Swing> after = trial.swings();
    // The swings the movement adds (or makes count) are the last ones: each
    // must find room in the window that ends where it starts.
    std::size_t same = 0;
    // The shared prefix is matched on start and from only, so an open swing whose extreme merely
    // grew still counts as already seen.
    while (same < before.size() && same < after.size() &&
           before[same].startS == after[same].startS && before[same].from == after[same].from) {
        ++same;
    }
    for (std::size_t i = same; i < after.size(); ++i) {
        const double startS = after[i].startS;
        const auto inWindow =
            std::count_if(after.begin(), after.begin() + i + 1,
                          [&](const Swing& s) { return s.startS > startS - windowS; });
        if (inWindow > maxSwings_) {
            return false;
        }
    }
    return true;
}

// The estimated run past the target. For example, distance 0.5 over 0.118 s gives movingS 0.1 and
// a run-on of 2 × 0.5 × 0.01 / 0.1 = 0.1. Even a tiny move is padded by at least 0.01.
double FlashLimiter::overshoot(double distance, double durationS) {
    // The driver starts 18 ms late; the light is at its fastest on arrival.
    const double lookS = 0.01;
    const double movingS = std::max(durationS - 0.018, lookS);
    return std::max(0.01, std::min(distance, 2 * distance * lookS / movingS));
}

double FlashLimiter::allow(double nowS, double level, double target, double durationS,
                           double returnsAfterS) {
    // The current level is recorded first, so each trial starts from where the light really is.
    observe(nowS, level);
    bool shallow = false;
    auto tryGoing = [&](double to) {
        const double distance = std::abs(to - level);
        const double runOn =
            overshoot(distance, shallow ? std::max(durationS, shallowMoveS) : durationS);
        to += target > level ? runOn : -runOn;
        SwingCounter trial = seen_;
        // The peak and the start of the way back share one timestamp.
        if (returnsAfterS >= 0) {
            // There until the way back begins.
            trial.add(nowS + returnsAfterS, to);
            trial.add(nowS + returnsAfterS, level);
        } else {
            trial.add(nowS, to);
        }
        return fits(trial);
    };
    if (tryGoing(target)) {
        return target;
    }
    shallow = true;
    // The farthest the light may go without a swing too many, then a little
    // less, so that the light arriving a touch late still turns no point.
    double fits = 0;
    double refused = 1;
    // fits starts at no move and refused at the full move, which has already failed. 24 halvings
    // narrow the limit to within 2^-24 of the distance.
    for (int i = 0; i < 24; ++i) {
        const double mid = (fits + refused) / 2;
        (tryGoing(level + mid * (target - level)) ? fits : refused) = mid;
    }
    // For example, level 0.2, target 0.8 and fits 0.5 give room 0.3 minus shallowMargin, floored
    // at 0 so the light never moves backward.
    const double room = std::max(fits * std::abs(target - level) - shallowMargin, 0.0);
    return target > level ? level + room : level - room;
}

}  // namespace lumelo
