#pragma once
#include <cstdint>
#include <vector>

namespace valix {

// Diffuse late reverberation: seeded Gaussian noise decaying by 60 dB over `seconds`, low-passed
// at 6000 Hz, silent for its first int(0.012·fsHz) samples, scaled to unit energy (sum of
// squares 1). Gives int(seconds·fsHz) samples; the same arguments give the same array on every
// platform. seconds ≥ 0.012. Shares nothing, so calls may run concurrently.
std::vector<double> reverb(int fsHz, std::uint64_t seed, double seconds);

}  // namespace valix
