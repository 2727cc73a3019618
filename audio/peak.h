#pragma once
#include <cstddef>
#include <span>

#include "audio/stereo.h"

namespace valix {

// Largest sample magnitude of a finished track (full scale 1), about -1 dB: headroom for the
// treatments that follow a render and for the writers' rounding.
inline constexpr double peakCeiling = 0.89;

// Largest magnitude among x (0 when empty), or NaN when a sample is infinite or not a number
// (an overflow during a rendering, which a maximum alone would not always show).
double peakOf(std::span<const float> x);

// The same over both channels of frames [begin, begin + n) of x.
double peakOf(const stereo& x, std::size_t begin, std::size_t n);

// Largest of peaks found piece by piece (0 when there are none), NaN when any of them is.
double largestPeak(std::span<const double> peaks);

}  // namespace valix
