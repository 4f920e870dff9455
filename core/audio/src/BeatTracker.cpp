#include "lumelo/audio/BeatTracker.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace lumelo {

namespace {

// Memory of the autocorrelation, and of the mean taken out before it.
constexpr double acfMemoryS = 1.0;
constexpr double meanMemoryS = 2.0;
constexpr double recentMemoryS = 0.5;
constexpr double longerMemoryS = 4.0;
// The tempo prior: a log-normal bump around this period, this many octaves wide.
constexpr double preferredPeriodS = 0.5;
constexpr double priorOctaves = 1.0;
// The autocorrelation at half a lag counts against it this much.
constexpr double halfWeight = 0.5;
// How much the autocorrelation at twice, three and four times a lag counts
// beside the lag's own: the bar (four beats) most, so that syncopated kicks
// that repeat after a beat and a half more often than after one do not take
// the beat there.
constexpr double multipleWeights[] = {1.0, 1.0, 2.0};
// A lag's multiples count in full only if its own autocorrelation reaches
// this share of the energy, less below: a lag that only divides a periodic
// one (three quarters of a beat, whose double is a beat and a half) is none.
constexpr double ownShare = 0.3;
// A new tempo far from the current one must score this much better.
constexpr double switchMargin = 1.05;
// Lock when the normalised autocorrelation at the period reaches lockAt;
// let go when it falls below releaseAt.
constexpr double lockAt = 0.5;
constexpr double releaseAt = 0.35;
// Onsets quieter than this share of the longer average mean a break.
constexpr double breakShare = 0.15;
constexpr double silentStrength = 1e-3;
// Without a kick within this many periods there is no beat to follow.
constexpr double kickReach = 1.5;
// The onset strength counts above the larger of floorStrength (dB) and
// floorShare times its running average.
constexpr double floorStrength = 0.3;
constexpr double floorShare = 1.5;
constexpr double warmUpS = 1.5;
// A new tempo: a kick further than offGridShare of a period from the grid,
// after three gaps between kicks that agree within evenShare and differ from
// the period by more than newTempoShare. Evenly spaced, as syncopated kicks
// and speech are not.
constexpr double offGridShare = 0.15;
constexpr double evenShare = 0.04;
constexpr double newTempoShare = 0.05;
// The comb spans the last eight beats (two bars), all alike, so that the
// beats win over syncopated kicks that fall between them for part of a bar.
constexpr std::size_t combBeats = 8;
// The peak of the onset strength comes this long after the sound starts (the
// band envelopes rise over about a hop).
constexpr double onsetLagS = 0.01;
// Two announced beats are at least this share of a period apart.
constexpr double leastGapShare = 0.6;
// A kick this close to a beat (in periods) accents it.
constexpr double accentReach = 0.2;
constexpr double weakest = 0.45;
constexpr double accentFade = 0.9;

// Parabolic refinement of a peak at the middle of three scores: the offset of
// the vertex, -0.5...0.5.
double vertex(double before, double at, double after) {
    const double curve = before - 2 * at + after;
    if (curve >= 0) {
        return 0;
    }
    return std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
}

}  // namespace

BeatTracker::BeatTracker(double hopDurationS)
    : hopS_(hopDurationS),
      lagMin_(std::max<std::size_t>(
          2, static_cast<std::size_t>(std::floor(60 / fastestBpm / hopDurationS)))),
      lagMax_(std::max(lagMin_ + 2,
                       static_cast<std::size_t>(std::ceil(60 / slowestBpm / hopDurationS)))),
      mask_(std::bit_ceil(combBeats * lagMax_ + 4) - 1),
      onsets_(mask_ + 1),
      centred_(mask_ + 1),
      acf_(4 * lagMax_ + 2),
      prior_(lagMax_ + 2),
      decay_(std::exp(-hopDurationS / acfMemoryS)),
      meanRate_(1 - std::exp(-hopDurationS / meanMemoryS)),
      recentRate_(1 - std::exp(-hopDurationS / recentMemoryS)),
      longerRate_(1 - std::exp(-hopDurationS / longerMemoryS)) {
    for (std::size_t lag = 0; lag < prior_.size(); ++lag) {
        const double octaves =
            std::log2(std::max(1.0, static_cast<double>(lag)) * hopS_ / preferredPeriodS);
        prior_[lag] = std::exp(-0.5 * (octaves / priorOctaves) * (octaves / priorOctaves));
    }
}

double BeatTracker::tempoScore(std::size_t lag) const {
    // A beat period repeats at its multiples too; a lag whose half is as
    // periodic is more likely two beats.
    const double half = 0.5 * (acf_[lag / 2] + acf_[(lag + 1) / 2]);
    double repeats = acf_[lag];
    double total = 1;
    const double own = std::clamp(acf_[lag] / (ownShare * acf_[0] + 1e-12), 0.0, 1.0);
    for (std::size_t k = 2; k <= 4; ++k) {
        // Right after the onsets left the grid, only what was heard since
        // counts: an old tempo's bar would hold the new one off.
        if (static_cast<std::int64_t>(k * lag) > hop_ - mismatchHop_) {
            break;
        }
        repeats += multipleWeights[k - 2] * own * peakNear(k, lag);
        total += multipleWeights[k - 2];
    }
    repeats /= total;
    return prior_[lag] * std::max(0.0, repeats - halfWeight * std::max(0.0, half));
}

double BeatTracker::peakNear(std::size_t k, std::size_t lag) const {
    // A period between two whole hops puts its k-th multiple up to k/2 hops
    // off k times the lag.
    const std::size_t centre = k * lag;
    double peak = acf_[centre];
    for (std::size_t l = centre - k / 2; l <= std::min(centre + k / 2, acf_.size() - 1); ++l) {
        peak = std::max(peak, acf_[l]);
    }
    return peak;
}

double BeatTracker::bestLag(std::size_t from, std::size_t to) const {
    from = std::max(from, lagMin_);
    to = std::min(to, lagMax_);
    std::size_t best = from;
    for (std::size_t lag = from; lag <= to; ++lag) {
        if (tempoScore(lag) > tempoScore(best)) {
            best = lag;
        }
    }
    double refined = static_cast<double>(best);
    if (best > lagMin_ && best < lagMax_) {
        refined += vertex(tempoScore(best - 1), tempoScore(best), tempoScore(best + 1));
    }
    return refined;
}

void BeatTracker::findTempo() {
    const double overall = bestLag(lagMin_, lagMax_);
    if (periodHops_ > 0) {
        // Stays with the current tempo (drifting with it) unless another is
        // clearly better.
        const auto current = static_cast<std::size_t>(std::lround(periodHops_));
        const double near = bestLag(current - std::min<std::size_t>(current, 2), current + 2);
        const auto overallLag = static_cast<std::size_t>(std::lround(overall));
        const auto nearLag = static_cast<std::size_t>(std::lround(near));
        periodHops_ = tempoScore(overallLag) > switchMargin * tempoScore(nearLag) ? overall : near;
    } else {
        periodHops_ = overall;
    }
    const auto lag = static_cast<std::size_t>(std::lround(periodHops_));
    // Syncopated kicks hardly repeat after one beat, but their bar does.
    double periodic = acf_[lag];
    for (std::size_t k = 2; k <= 4; ++k) {
        periodic = std::max(periodic, peakNear(k, lag));
    }
    confidence_ = acf_[0] > 1e-12 ? std::clamp(periodic / acf_[0], 0.0, 1.0) : 0.0;
}

double BeatTracker::combScore(double hopsAgo) const {
    double score = 0;
    for (std::size_t k = 0; k < combBeats; ++k) {
        const auto back =
            static_cast<std::int64_t>(std::lround(hopsAgo + static_cast<double>(k) * periodHops_));
        const std::int64_t at = hop_ - back;
        if (at < 1) {
            break;
        }
        // Lightly smoothed, so that an onset split over two hops counts whole.
        const double after = back > 0 ? onsetAt(at + 1) : 0;
        score += (onsetAt(at) + 0.5 * (onsetAt(at - 1) + after));
    }
    return score;
}

double BeatTracker::lastBeatHopsAgo() const {
    const auto span = static_cast<std::int64_t>(std::ceil(periodHops_));
    std::int64_t best = 0;
    double bestScore = -1;
    for (std::int64_t d = 0; d < span; ++d) {
        const double score = combScore(static_cast<double>(d));
        if (score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    const auto at = static_cast<double>(best);
    if (best == 0) {
        return at;
    }
    return at + vertex(combScore(at - 1), bestScore, combScore(at + 1));
}

std::optional<PredictedBeat> BeatTracker::process(double onsetStrength, double timeS,
                                                  std::optional<Beat> kick) {
    const double raw = std::isfinite(onsetStrength) ? std::max(0.0, onsetStrength) : 0.0;
    // Only what stands out of the running average counts: the ripple of a
    // sustained chord or of noise is no onset.
    const double strength = std::max(0.0, raw - std::max(floorStrength, floorShare * level_));
    level_ += (raw - level_) * meanRate_;
    ++hop_;
    onsets_[static_cast<std::size_t>(hop_) & mask_] = strength;
    mean_ += (strength - mean_) * meanRate_;
    // Centred, and smoothed over three hops so that a period between two
    // whole hops still lines its onsets up (one hop late, which the
    // autocorrelation does not mind).
    centre_[2] = centre_[1];
    centre_[1] = centre_[0];
    centre_[0] = strength - mean_;
    const double x = 0.25 * centre_[0] + 0.5 * centre_[1] + 0.25 * centre_[2];
    centred_[static_cast<std::size_t>(hop_) & mask_] = x;
    const auto reach = static_cast<std::size_t>(
        std::min<std::int64_t>(hop_, static_cast<std::int64_t>(acf_.size()) - 1));
    for (std::size_t lag = 0; lag <= reach; ++lag) {
        acf_[lag] = decay_ * acf_[lag] + x * centredAt(hop_ - static_cast<std::int64_t>(lag));
    }
    for (std::size_t lag = reach + 1; lag < acf_.size(); ++lag) {
        acf_[lag] *= decay_;
    }
    recent_ += (strength - recent_) * recentRate_;
    longer_ += (strength - longer_) * longerRate_;

    if (kick) {
        lastKickS_ = kick->timeS;
        // Kicks off the grid, the last three gaps between them even and
        // another period than the one followed: the tempo changed, and is
        // chosen from what was heard since the first of those gaps.
        const double a = kick->timeS - kickTimes_[0];
        const double b = kickTimes_[0] - kickTimes_[1];
        const double c = kickTimes_[1] - kickTimes_[2];
        const double longest = std::max({a, b, c});
        if (locked_ && longest - std::min({a, b, c}) < evenShare * longest &&
            std::abs(a - periodS()) > newTempoShare * periodS() &&
            hop_ - mismatchHop_ > static_cast<std::int64_t>(4 * lagMax_)) {
            const double beats = (kick->timeS - lastAnnouncedS_) / periodS();
            if (std::abs(beats - std::round(beats)) > offGridShare) {
                mismatchHop_ = hop_ - std::llround((a + b + c) / hopS_);
            }
        }
        kickTimes_[2] = kickTimes_[1];
        kickTimes_[1] = kickTimes_[0];
        kickTimes_[0] = kick->timeS;
    }
    if (kick && locked_ && std::abs(kick->timeS - lastAnnouncedS_) <= accentReach * periodS()) {
        accent_ = kick->strength;
        accented_ = true;
    }

    if (static_cast<double>(hop_ + 1) * hopS_ < warmUpS) {
        return std::nullopt;
    }
    findTempo();
    const bool active = recent_ > silentStrength && recent_ >= breakShare * longer_ &&
                        timeS - lastKickS_ <= kickReach * periodS();
    // A pulse must hold for a period before it counts.
    periodicHops_ = confidence_ >= (locked_ ? releaseAt : lockAt) ? periodicHops_ + 1 : 0;
    locked_ = active && static_cast<double>(periodicHops_) >= (locked_ ? 1 : periodHops_);
    if (!locked_) {
        return std::nullopt;
    }

    const double periodS = this->periodS();
    double next = timeS - lastBeatHopsAgo() * hopS_ - onsetLagS;
    for (int i = 0;
         i < 16 && (next < lastAnnouncedS_ + leastGapShare * periodS || next < timeS - hopS_);
         ++i) {
        next += periodS;
    }
    if (next > timeS + lookaheadS || next < timeS - hopS_ ||
        next < lastAnnouncedS_ + leastGapShare * periodS) {
        return std::nullopt;
    }
    // A beat without a kick on it lets the accent fade.
    if (!accented_) {
        accent_ = std::max(weakest, accent_ * accentFade);
    }
    accented_ = false;
    const PredictedBeat beat{next, timeS, std::clamp(accent_, weakest, 1.0)};
    lastAnnouncedS_ = next;
    return beat;
}

}  // namespace lumelo
