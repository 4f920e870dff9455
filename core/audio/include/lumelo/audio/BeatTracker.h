#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "lumelo/audio/OnsetDetector.h"

namespace lumelo {

// A beat the tracker expects, decided before it is heard.
struct PredictedBeat {
    double timeS = 0;     // when the beat is heard, on the analyzer's clock
    double decidedS = 0;  // when the tracker decided it: at most one hop after timeS
    double strength = 0;  // 0.45...1, from the kicks heard on recent beats

    bool operator==(const PredictedBeat&) const = default;
};

// Follows the pulse of music from the onset strength of each hop and predicts
// each next beat ahead of time, so that a light can land on it instead of
// after it.
//
// Tempo: an exponentially weighted autocorrelation of the onset strength
// (about a second of memory, so that a new tempo shows within a few beats),
// searched between 60 and 200 beats a minute with a prior around 120 that
// keeps it off the octave above and below; a lag whose multiples up to four
// (the bar most of all) are periodic too wins, one whose half is as periodic
// loses. The onset strength holds the hats and snares too (weakly), whose
// backbeat keeps syncopated kicks from setting the beat. It keeps the current
// tempo, drifting with it, unless another is clearly better. When evenly
// spaced kicks leave the grid at another period, the multiples count only
// once heard since, so that the old tempo's bar does not hold the new one
// off (a new tempo is followed from its fourth beat). Phase: a comb of
// the last eight beat periods (two bars) over the onset strength, its best
// offset placing the last beat. Each next beat is announced once it is less
// than lookaheadS away.
//
// It says nothing (no lock) until the onsets have been clearly periodic (at
// the period or at its multiples up to the bar) for a whole period (pads,
// speech and noise are not), while nothing happens
// (silence, breaks: no kick for two and a half periods), and during its first
// second and a half.
//
// Pure: its time is what the caller passes. Allocates only at construction.
class BeatTracker {
  public:
    // A beat is announced this long before it is heard, at most.
    static constexpr double lookaheadS = 0.2;
    // The slowest and fastest tempo followed, in beats a minute.
    static constexpr double slowestBpm = 60;
    static constexpr double fastestBpm = 200;

    explicit BeatTracker(double hopDurationS);

    // Advances one hop: `onsetStrength` is the onset strength of the hop
    // ending at `timeS` (OnsetDetector::onsetStrength), `kick` the beat the onset
    // detector confirmed at this hop, if any. Returns the beat announced at
    // this hop, if any; its decidedS is timeS.
    std::optional<PredictedBeat> process(double onsetStrength, double timeS,
                                         std::optional<Beat> kick = std::nullopt);

    // Whether it follows a pulse now.
    bool locked() const { return locked_; }
    // The beat period it follows, in seconds; 0 before it found one.
    double periodS() const { return periodHops_ * hopS_; }
    // How periodic the onsets are at that period: 0...1.
    double confidence() const { return confidence_; }
    double hopS() const { return hopS_; }

  private:
    double onsetAt(std::int64_t hop) const {
        return onsets_[static_cast<std::size_t>(hop) & mask_];
    }
    double centredAt(std::int64_t hop) const {
        return centred_[static_cast<std::size_t>(hop) & mask_];
    }
    double tempoScore(std::size_t lag) const;
    // The autocorrelation's peak near k times `lag`.
    double peakNear(std::size_t k, std::size_t lag) const;
    // The lag of best score near `around` (within `reach` lags), refined
    // between lags.
    double bestLag(std::size_t from, std::size_t to) const;
    void findTempo();
    // Hops back from the current hop to the last beat, refined between hops.
    double lastBeatHopsAgo() const;
    double combScore(double hopsAgo) const;

    double hopS_;
    std::size_t lagMin_;
    std::size_t lagMax_;
    std::size_t mask_;
    std::vector<double> onsets_;
    std::vector<double> centred_;
    std::vector<double> acf_;
    std::vector<double> prior_;
    std::int64_t hop_ = -1;
    double decay_;
    double meanRate_;
    double mean_ = 0;
    double centre_[3] = {0, 0, 0};  // the last three centred onset strengths
    double level_ = 0;              // the running average of the raw onset strength
    double lastKickS_ = -std::numeric_limits<double>::infinity();
    double recent_ = 0;  // onset strength averaged over about half a second
    double longer_ = 0;  // ... and over about four seconds
    double recentRate_;
    double longerRate_;
    double periodHops_ = 0;
    double confidence_ = 0;
    bool locked_ = false;
    std::int64_t periodicHops_ = 0;  // hops in a row the onsets were periodic enough
    double accent_ = 0.45;
    bool accented_ = false;  // a kick fell on the last announced beat
    double lastAnnouncedS_ = -std::numeric_limits<double>::infinity();
    double kickTimes_[3] = {-1e9, -2e9, -4e9};  // the last three kicks, newest first
    // Where the onsets last left the grid (about): the tempo's multiples
    // count only once heard since.
    std::int64_t mismatchHop_ = std::numeric_limits<std::int32_t>::min();
};

}  // namespace lumelo
