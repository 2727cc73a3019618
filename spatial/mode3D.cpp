#include "spatial/mode3D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "audio/energy.h"
#include "audio/peak.h"
#include "dsp/conv2.h"
#include "dsp/frameSource.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Keeps the loudness match defined for a silent result.
constexpr double energyFloor = 1e-20;
// Beyond any array that can exist, yet far from overflowing when the input length is added.
constexpr double maxDelayFrames = 0x1p62;
// Stretches of a fixed length spread the passes after the convolution over the workers; sums
// kept per stretch and added in order do not depend on the number of workers.
constexpr std::size_t stretchFrames = 1 << 16;

}  // namespace

stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs) {
  return mode3D(fsHz, mix, delayMs, in, irs, processorCount());
}

stereo mode3D(int fsHz, double mix, double delayMs, const stereo& in,
              const std::array<std::vector<double>, 4>& irs, unsigned workers, progress* sink,
              double* peak) {
  return mode3D(fsHz, mix, delayMs, spanSource(in.ch[0], in.ch[1]), irs, workers, sink, peak);
}

stereo mode3D(int fsHz, double mix, double delayMs, const frameSource& in,
              const std::array<std::vector<double>, 4>& irs, unsigned workers, progress* sink,
              double* peak) {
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

  // The output arrays first receive the processed sound, written rather than added so that
  // they need no clearing, then become the mix in place: no second copy of the track.
  stereo out;
  out.ch[0].resize(length);
  out.ch[1].resize(length);
  const std::array<std::span<float>, 2> processed{std::span<float>(out.ch[0]).first(wetLength[0]),
                                                  std::span<float>(out.ch[1]).first(wetLength[1])};
  conv2x2(in, {irs[0], irs[1], irs[2], irs[3]}, processed[0], processed[1], workers,
          {sink, "rendu 3D"});

  // Both energies in one pass over the input and the processed sound.
  const std::size_t stretches = (length + stretchFrames - 1) / stretchFrames;
  std::vector<std::array<double, 2>> energies(stretches);
  // Each worker's stretch of the input, read where the input lies.
  std::vector<stereo> inputs(std::max(1u, workers));
  const auto sized = [](stereo& x) -> stereo& {
    for (auto& ch : x.ch) ch.resize(stretchFrames);
    return x;
  };
  shareWork(stretches, workers, [&](std::size_t c, unsigned worker) {
    const std::size_t begin = c * stretchFrames, end = std::min(length, begin + stretchFrames);
    const std::size_t inside = std::clamp(n, begin, end) - begin;
    stereo& x = sized(inputs[worker]);
    in.read(begin, inside, x.ch[0].data(), x.ch[1].data());
    energies[c] = {energy(x.ch[0], 0, inside) + energy(x.ch[1], 0, inside),
                   energy(processed[0], begin, end) + energy(processed[1], begin, end)};
  });
  double inEnergy = 0, wetEnergy = 0;
  for (const auto& [input, result] : energies) {
    inEnergy += input;
    wetEnergy += result;
  }
  const double wetGain = std::sqrt(inEnergy / (wetEnergy + energyFloor)) * mix;
  const double dryGain = 1 - mix;
  // One pass: scaled processed sound where it lies, plus the delayed dry input where it lies;
  // past an ear's processed sound its samples hold nothing yet. Each stretch's peak is read
  // while the stretch is still in cache.
  std::vector<double> peaks(stretches);
  shareWork(stretches, workers, [&](std::size_t c, unsigned worker) {
    const std::size_t begin = c * stretchFrames, end = std::min(length, begin + stretchFrames);
    const std::size_t dryBegin = std::clamp(delaySamples, begin, end);
    const std::size_t dryEnd = std::clamp(delaySamples + n, begin, end);
    // The delayed input under this stretch: x[t − dryBegin] holds input frame t − delaySamples.
    stereo& held = sized(inputs[worker]);
    in.read(dryBegin - delaySamples, dryEnd - dryBegin, held.ch[0].data(), held.ch[1].data());
    for (std::size_t m = 0; m < 2; ++m) {
      float* const y = out.ch[m].data();
      const float* const x = held.ch[m].data();
      const std::size_t wetEnd = std::clamp(wetLength[m], begin, end);
      std::array<std::size_t, 5> cuts{begin, wetEnd, dryBegin, dryEnd, end};
      std::ranges::sort(cuts);
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::size_t a = cuts[k], b = cuts[k + 1];
        const bool wet = a < wetEnd, dry = a >= dryBegin && a < dryEnd;
        if (wet && dry)
          for (std::size_t t = a; t < b; ++t)
            y[t] = static_cast<float>(y[t] * wetGain + dryGain * x[t - dryBegin]);
        else if (wet)
          for (std::size_t t = a; t < b; ++t) y[t] = static_cast<float>(y[t] * wetGain);
        else if (dry)
          for (std::size_t t = a; t < b; ++t) y[t] = static_cast<float>(dryGain * x[t - dryBegin]);
        else
          std::fill(y + a, y + b, 0.0f);
      }
    }
    if (!peak) return;
    peaks[c] = peakOf(out, begin, end - begin);
  });
  if (peak) *peak = largestPeak(peaks);
  return out;
}

}  // namespace valix
