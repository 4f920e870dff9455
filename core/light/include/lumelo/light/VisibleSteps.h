#pragma once

namespace lumelo::visible_steps {

// The least change of lightness (CIE L*, 0 to 100) worth a write: 2.3, the
// usual figure for the smallest difference of colour people see, and finer
// than a light of 255 steps can go near dark anyway (its first steps are 3.5
// apart).
inline constexpr double least = 2.3;

// The lightness (CIE L*, 0 to 100) seen at a share of the full light output.
double lightness(double share);

// Whether brightness `b` looks different from `a` on a light whose brightness
// goes from 0 to `maxBrightness`.
bool differ(int a, int b, int maxBrightness);

// The first brightness after `value` on the way to `end` that looks different
// from it, or `end` when none does. Found in a few steps whatever the range,
// so a light of 2^31 steps costs what one of 255 does.
int next(int value, int end, int maxBrightness);

}  // namespace lumelo::visible_steps
