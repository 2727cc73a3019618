#pragma once
#include <span>

namespace valix {

// Largest sample magnitude of a finished track (full scale 1), about -1 dB: headroom for the
// treatments that follow a render and for the writers' rounding.
inline constexpr double peakCeiling = 0.89;

// Largest magnitude among x (0 when empty), or NaN when a sample is infinite or not a number
// (an overflow during a rendering, which a maximum alone would not always show).
double peakOf(std::span<const float> x);

}  // namespace valix
