#pragma once

#include <cmath>

namespace lumelo {

// A one-pole smoother of a signal's power (feed it squared samples).
class PowerEnvelope {
  public:
    // timeConstantS seconds at sampleRateHz samples per second.
    PowerEnvelope(double timeConstantS, double sampleRateHz)
        : alpha_(1.0 - std::exp(-1.0 / (timeConstantS * sampleRateHz))) {}

    void update(double x) { value_ += alpha_ * (x - value_); }

    // Sets a value below 1e-200 to 0 (see Biquad::flushTinyState).
    void flushTinyValue() {
        if (value_ < 1e-200) {
            value_ = 0;
        }
    }

    double alpha() const { return alpha_; }
    // The smoothed power; starts at 0.
    double value() const { return value_; }

  private:
    double alpha_;
    double value_ = 0;
};

}  // namespace lumelo
