#pragma once
// Seeded noise for test fixtures: the same arrays on every run and platform.
#include <cstdint>
#include <random>
#include <vector>

#include "audio/stereo.h"

namespace valix {

// n samples uniform in [−amplitude, amplitude) from seed.
inline std::vector<double> noise(std::size_t n, std::uint64_t seed, double amplitude = 1) {
  std::mt19937_64 rng(seed);
  std::vector<double> v(n);
  // Top 53 bits of each draw scaled to [0, 1): no library distribution, whose algorithm varies.
  for (auto& s : v) s = amplitude * (2 * static_cast<double>(rng() >> 11) * 0x1.0p-53 - 1);
  return v;
}

// Two independent noise channels (seeds seed and seed + 1) of n frames.
inline stereo noiseStereo(std::size_t n, std::uint64_t seed, double amplitude = 1) {
  stereo s;
  s.ch[0] = narrowed(noise(n, seed, amplitude));
  s.ch[1] = narrowed(noise(n, seed + 1, amplitude));
  return s;
}

}  // namespace valix
