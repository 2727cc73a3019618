#include "analysis/activity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "dsp/biquad.h"

namespace valix {

namespace {

constexpr int framesPerSecond = 20;
constexpr std::size_t bands = 8;
constexpr std::size_t bytesPerFrame = 2 * bands;

// Upper edges of bands 0 … 6; band 7 is everything above the last one.
constexpr std::array<double, bands - 1> edgesHz = {120, 250, 500, 1000, 2000, 4000, 8000};

// Span of the byte scale, dB below the loudest band-frame.
constexpr double rangeDb = 40;

// The filter bank once per path. Each copy sees only its own target options. GCC contracts
// a * b + c into a fused multiply-add wherever the target has one, even in ISO mode, and
// that rounds once where biquad::next rounds twice: contraction is off for all copies.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
namespace generic {
constexpr int width = 2;
#include "analysis/activity.inc"
}  // namespace generic

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VALIX_ACTIVITY_CLONES 1
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
namespace avx2 {
constexpr int width = 4;
#include "analysis/activity.inc"
}  // namespace avx2
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
namespace avx512 {
constexpr int width = 8;
#include "analysis/activity.inc"
}  // namespace avx512
#pragma GCC pop_options
#endif
#pragma GCC pop_options

using bankKernel = void (*)(const float*, const float*, std::size_t, std::size_t, const double*,
                            double*);

bankKernel kernelFor(fftPath path) {
#ifdef VALIX_ACTIVITY_CLONES
  if (path == fftPath::avx512) return avx512::bandEnergies;
  if (path == fftPath::avx2) return avx2::bandEnergies;
#endif
  (void)path;
  return generic::bandEnergies;
}

}  // namespace

std::vector<double> activityEnergies(int rateHz, const stereo& track, fftPath path) {
  if (rateHz < framesPerSecond) {
    return {};
  }
  const auto hop = static_cast<std::size_t>(rateHz / framesPerSecond);
  const std::size_t n = track.frames();
  const std::size_t frames = (n + hop - 1) / hop;
  // b0, a1, a2 of the seven low-passes, each followed by the empty eighth lane.
  std::array<double, 3 * bands> coefficients{};
  for (std::size_t k = 0; k < edgesHz.size(); ++k) {
    const biquad low = newLowpass(rateHz, edgesHz[k]);
    coefficients[k] = low.b0;
    coefficients[bands + k] = low.a1;
    coefficients[2 * bands + k] = low.a2;
  }
  std::vector<double> energy(bytesPerFrame * frames, 0.0);
  kernelFor(path)(track.ch[0].data(), track.ch[1].data(), n, hop, coefficients.data(),
                  energy.data());
  return energy;
}

std::vector<std::uint8_t> activity(int rateHz, const stereo& track) {
  const std::vector<double> energy = activityEnergies(rateHz, track);
  // One reference for both ears and all bands keeps their balance visible.
  double loudest = 1e-12;
  for (const double e : energy) {
    loudest = std::max(loudest, e);
  }
  std::vector<std::uint8_t> bytes(energy.size());
  for (std::size_t i = 0; i < energy.size(); ++i) {
    const double db = 10 * std::log10(energy[i] / loudest + 1e-12);
    bytes[i] = static_cast<std::uint8_t>(255 * std::clamp(1 + db / rangeDb, 0.0, 1.0));
  }
  return bytes;
}

}  // namespace valix
