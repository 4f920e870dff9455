#pragma once

namespace lumelo {

// Turns one power reading per hop into a loudness level relative to the recent
// peak: the 18 dB below a peak that falls by 1 dB per second map onto 0...1.
class LoudnessFollower {
  public:
    explicit LoudnessFollower(double hopDurationS) : hopS_(hopDurationS) {}

    // Advances one hop with the full-band power p (mean square, not dB).
    void add(double power);

    // The loudness level, always within 0...1; 0 for a power below 1e-9.
    double level() const { return level_; }

  private:
    double hopS_;
    double smoothedDb_ = -120;
    double peakDb_ = -120;
    double level_ = 0;
};

}  // namespace lumelo
