/*
 * Builds second-order filter sections from the widely used audio-EQ cookbook formulas. Each
 * factory turns a frequency and Q into the normalised angular frequency w and the bandwidth term
 * alpha, then divides every coefficient by a0 = 1 + alpha so that the stored denominator starts
 * with one.
 */
#include "lumelo/audio/Biquad.h"

#include <cmath>
#include <numbers>

namespace lumelo {

Biquad Biquad::lowPass(double cutoffHz, double sampleRateHz, double q) {
    const double w = 2 * std::numbers::pi * cutoffHz / sampleRateHz;
    const double cosW = std::cos(w);
    // A larger q gives a smaller alpha, and so a narrower band or a sharper corner.
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Coefficients c;
    c.b0 = ((1 - cosW) / 2) / a0;
    c.b1 = (1 - cosW) / a0;
    c.b2 = c.b0;
    c.a1 = -2 * cosW / a0;
    c.a2 = (1 - alpha) / a0;
    return Biquad(c);
}

Biquad Biquad::bandPass(double centerHz, double sampleRateHz, double q) {
    const double w = 2 * std::numbers::pi * centerHz / sampleRateHz;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Coefficients c;
    // With b0 = alpha / a0, the gain at the centre is exactly one (0 dB), whatever q is.
    c.b0 = alpha / a0;
    c.b1 = 0;
    c.b2 = -alpha / a0;
    c.a1 = -2 * cosW / a0;
    c.a2 = (1 - alpha) / a0;
    return Biquad(c);
}

}  // namespace lumelo
