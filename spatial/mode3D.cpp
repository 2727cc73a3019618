#include "spatial/mode3D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

#include "dsp/conv2.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Keeps the loudness match defined for a silent result.
constexpr double energyFloor = 1e-20;
// Beyond any array that can exist, yet far from overflowing when the input length is added.
constexpr double maxDelayFrames = 0x1p62;

// Sum of squares with eight running sums, so that the loop streams instead of waiting on one
// chain of additions (a whole track is 26 million samples).
double energy(std::span<const double> x) {
  constexpr std::size_t lanes = 8;
  std::array<double, lanes> sums{};
  const std::size_t whole = x.size() / lanes * lanes;
  for (std::size_t i = 0; i < whole; i += lanes)
    for (std::size_t k = 0; k < lanes; ++k) sums[k] += x[i + k] * x[i + k];
  for (std::size_t i = whole; i < x.size(); ++i) sums[0] += x[i] * x[i];
  return std::accumulate(sums.begin(), sums.end(), 0.0);
}

}  // namespace

stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs) {
  return mode3D(fsHz, mix, delayMs, in, irs, processorCount());
}

stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs, unsigned workers, progress* sink) {
  const std::size_t n = in.frames();
  // Each ear's processed sound is as long as the longer of its two convolutions.
  const std::array<std::size_t, 2> wetLength{n + std::max(irs[0].size(), irs[2].size()) - 1,
                                             n + std::max(irs[1].size(), irs[3].size()) - 1};
  // Truncated; a delay too large for an index (or not a number) saturates, so that it ends in a
  // refused allocation instead of an undefined conversion.
  const double delayFrames = fsHz * (delayMs / 1000);
  const std::size_t delaySamples = delayFrames < maxDelayFrames
                                       ? static_cast<std::size_t>(delayFrames)
                                       : static_cast<std::size_t>(maxDelayFrames);
  const std::size_t length = std::max({wetLength[0], wetLength[1], delaySamples + n});

  // The output arrays first hold the processed sound, then become the mix in place: no second
  // copy of the track.
  stereo out;
  out.ch[0].assign(length, 0.0);
  out.ch[1].assign(length, 0.0);
  conv2x2Add(in.ch[0], in.ch[1], {irs[0], irs[1], irs[2], irs[3]},
             std::span<double>(out.ch[0]).first(wetLength[0]),
             std::span<double>(out.ch[1]).first(wetLength[1]), workers, {sink, "rendu 3D"});

  const double inEnergy = energy(in.ch[0]) + energy(in.ch[1]);
  const double wetEnergy = energy(out.ch[0]) + energy(out.ch[1]);
  const double wetGain = std::sqrt(inEnergy / (wetEnergy + energyFloor)) * mix;
  const double dryGain = 1 - mix;
  // One pass per channel: scaled processed sound, plus the delayed dry input where it lies.
  for (std::size_t m = 0; m < 2; ++m) {
    double* const y = out.ch[m].data();
    const double* const x = in.ch[m].data();
    for (std::size_t t = 0; t < delaySamples; ++t) y[t] *= wetGain;
    for (std::size_t v = 0; v < n; ++v)
      y[delaySamples + v] = y[delaySamples + v] * wetGain + dryGain * x[v];
    for (std::size_t t = delaySamples + n; t < length; ++t) y[t] *= wetGain;
  }
  return out;
}

}  // namespace valix
