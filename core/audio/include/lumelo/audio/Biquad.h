#pragma once

#include <cmath>
#include <initializer_list>

namespace lumelo {

// One second-order IIR section in Direct Form I, with coefficients from the
// audio-EQ cookbook (already divided by a0). A plain value: copying it copies
// its state.
class Biquad {
  public:
    struct Coefficients {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    // Low-pass at cutoffHz for samples at sampleRateHz with quality q
    // (1/sqrt(2) gives a Butterworth response).
    static Biquad lowPass(double cutoffHz, double sampleRateHz, double q);
    // Band-pass around centerHz with a constant 0 dB peak gain.
    static Biquad bandPass(double centerHz, double sampleRateHz, double q);

    // Takes one input sample and returns one output sample.
    double process(double x) {
        const double y = c_.b0 * x + c_.b1 * x1_ + c_.b2 * x2_ - c_.a1 * y1_ - c_.a2 * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

    // Sets state values below 1e-200 in magnitude to 0. They cannot show in
    // any output, and a state left to decay in silence would otherwise end in
    // subnormal numbers, whose arithmetic is many times slower.
    void flushTinyState() {
        for (double* v : {&x1_, &x2_, &y1_, &y2_}) {
            if (std::abs(*v) < 1e-200) {
                *v = 0;
            }
        }
    }

    const Coefficients& coefficients() const { return c_; }

  private:
    explicit Biquad(Coefficients c) : c_(c) {}

    Coefficients c_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace lumelo
