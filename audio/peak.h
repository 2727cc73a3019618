#pragma once

namespace valix {

// Largest sample magnitude of a finished track (full scale 1), about -1 dB: headroom for the
// treatments that follow a render and for the writers' rounding.
inline constexpr double peakCeiling = 0.89;

}  // namespace valix
