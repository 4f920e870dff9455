#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace lumelo {

// A detected beat: when it happened and how strong it was.
struct Beat {
    double timeS = 0;     // seconds on the analyzer's own clock (0 at the first sample)
    double strength = 0;  // 0.45...1

    bool operator==(const Beat&) const = default;
};

// Picks beats from the bass and low-mid band powers, sampled once per hop: a
// beat is a local maximum of the band flux (the rise of the band levels in dB)
// that clears an adaptive threshold over about the last second of flux. It is
// reported one hop late, stamped with the time of its peak hop.
//
// Allocates only at construction.
class OnsetDetector {
  public:
    explicit OnsetDetector(double hopDurationS);

    // Multiplier of the median absolute deviation in the threshold.
    double sensitivity = 3.0;
    // Least margin of the threshold above the median flux.
    double minimumRiseDb = 1.5;
    // Least time between two reported beats.
    double minimumGapS = 0.2;

    // Advances one hop with the two band powers (mean squares) at timeS, the
    // time of this hop. Returns the beat confirmed at this hop, if any; its time
    // is that of the previous hop.
    std::optional<Beat> process(double bassPower, double lowMidPower, double timeS);

    // Capacity of the flux history: about one second of hops, at least 8.
    std::size_t historyCount() const { return historyCount_; }
    // Hop duration in seconds.
    double hopS() const { return hopS_; }
    // The band flux of the last hop (dB of rise, 0 or more).
    double flux() const { return flux_; }
    // The onset strength of the last hop that the beat tracker follows: the
    // flux of each band weighted by the band's power relative to its peak,
    // so that a rise to the peak counts far more than one to 6 dB below it.
    double onsetStrength() const { return onsetStrength_; }

  private:
    struct Bands {
        double bass;
        double lowMid;
    };
    struct Candidate {
        double flux;
        double timeS;
        double threshold;
    };

    double threshold();

    std::size_t historyCount_;
    double hopS_;
    // The flux history as a ring: its order does not matter, only which value
    // is the oldest.
    std::vector<double> history_;
    std::size_t historySize_ = 0;
    std::size_t oldest_ = 0;
    std::vector<double> scratch_;
    std::optional<Bands> previousDb_;
    Bands peaksDb_{-120, -120};
    std::optional<Candidate> candidate_;
    double beforeCandidate_ = 0;
    double lastBeatS_ = -std::numeric_limits<double>::infinity();
    double flux_ = 0;
    double onsetStrength_ = 0;
};

}  // namespace lumelo
