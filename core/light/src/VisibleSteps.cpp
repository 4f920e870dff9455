#include "lumelo/light/VisibleSteps.h"

#include <algorithm>
#include <cmath>

namespace lumelo::visible_steps {

namespace {
// Below this share of the light (lightness 8) the lightness is linear.
constexpr double linearBelow = 216.0 / 24389;
constexpr double linearSlope = 24389.0 / 27;

// The share of the light output seen at `lightness`.
double shareAt(double lightness) {
    if (lightness <= linearBelow * linearSlope) {
        return std::max(lightness, 0.0) / linearSlope;
    }
    const double root = (lightness + 16) / 116;
    return root * root * root;
}
}  // namespace

double lightness(double share) {
    return share > linearBelow ? 116 * std::cbrt(share) - 16 : share * linearSlope;
}

bool differ(int a, int b, int maxBrightness) {
    return std::abs(lightness(double(b) / maxBrightness) - lightness(double(a) / maxBrightness)) >=
           least;
}

int next(int value, int end, int maxBrightness) {
    if (value == end || !differ(value, end, maxBrightness)) {
        return end;
    }
    // The lightness curve gives the step at once; its rounding is mended by
    // looking at the brightness values either side.
    const int direction = end > value ? 1 : -1;
    const double goal = lightness(double(value) / maxBrightness) + direction * least;
    const double guess = shareAt(goal) * maxBrightness;
    const double nearest = direction > 0 ? std::ceil(guess) : std::floor(guess);
    const double low = std::min(value + direction, end);
    const double high = std::max(value + direction, end);
    int step = int(std::clamp(nearest, low, high));
    while (step != value + direction && differ(value, step - direction, maxBrightness)) {
        step -= direction;
    }
    while (step != end && !differ(value, step, maxBrightness)) {
        step += direction;
    }
    return step;
}

}  // namespace lumelo::visible_steps
