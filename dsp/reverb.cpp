#include "dsp/reverb.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "dsp/biquad.h"

namespace valix {

namespace {

// The tail's darkening: air and wall absorption take the highs first.
constexpr double tailCutoffHz = 6000;
// Silence before the diffuse sound, so that it follows the early reflections.
constexpr double gapSeconds = 0.012;

// Standard normal numbers by Marsaglia's polar method. std::normal_distribution is not used
// because its algorithm differs between standard libraries; this one needs only the engine's
// exactly specified output, sqrt (exactly rounded) and log.
class normalSource {
 public:
  explicit normalSource(std::uint64_t seed) : engine_(seed) {}

  double next() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    double u = 0, v = 0, s = 0;
    do {
      u = 2 * uniform() - 1;
      v = 2 * uniform() - 1;
      s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double scale = std::sqrt(-2 * std::log(s) / s);
    spare_ = v * scale;
    hasSpare_ = true;
    return u * scale;
  }

 private:
  // Uniform in [0, 1) from the top 53 bits of one draw: every double in the grid is equally likely.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

  std::mt19937_64 engine_;
  double spare_ = 0;
  bool hasSpare_ = false;
};

}  // namespace

std::vector<double> reverb(int fsHz, std::uint64_t seed, double seconds) {
  const auto n = static_cast<std::size_t>(seconds * fsHz);
  std::vector<double> tail(n);
  normalSource noise(seed);
  for (std::size_t i = 0; i < n; ++i) {
    // 10^(-3·i/n): unity at the start, -60 dB at the end of the array.
    tail[i] = noise.next() * std::pow(10.0, -3.0 * static_cast<double>(i) / static_cast<double>(n));
  }
  tail = lowpass(tail, fsHz, tailCutoffHz);
  const auto gap = std::min(n, static_cast<std::size_t>(gapSeconds * fsHz));
  std::fill(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(gap), 0.0);
  double energy = 0;
  for (double v : tail) energy += v * v;
  // A tail shorter than its gap is all zeros; leave it silent rather than divide by zero.
  if (energy > 0) {
    const double scale = 1 / std::sqrt(energy);
    for (double& v : tail) v *= scale;
  }
  return tail;
}

}  // namespace valix
