#include "analysis/activity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "dsp/biquad.h"
#include "dsp/workers.h"

namespace valix {

namespace {

constexpr int framesPerSecond = 20;
constexpr std::size_t bands = 8;
constexpr std::size_t bytesPerFrame = 2 * bands;

// Upper edges of bands 0 … 6; band 7 is everything above the last one.
constexpr std::array<double, bands - 1> edgesHz = {120, 250, 500, 1000, 2000, 4000, 8000};

// Span of the byte scale, dB below the loudest band-frame.
constexpr double rangeDb = 40;

// Adds the band energies of one channel (ear 0 or 1) into `energy`, frame by frame.
void addEnergies(const channelData& x, std::size_t hop, std::size_t ear,
                 std::vector<double>& energy, int rateHz) {
  std::array<biquad, bands - 1> lows;
  for (std::size_t k = 0; k < lows.size(); ++k) {
    lows[k] = newLowpass(rateHz, edgesHz[k]);
  }
  for (std::size_t begin = 0, frame = 0; begin < x.size(); begin += hop, ++frame) {
    double* e = energy.data() + (2 * frame + ear) * bands;
    const std::size_t end = std::min(x.size(), begin + hop);
    for (std::size_t j = begin; j < end; ++j) {
      // Differences of nested low-passes: the eight bands add up exactly to the sample.
      double below = 0;
      for (std::size_t k = 0; k < lows.size(); ++k) {
        const double y = lows[k].next(x[j]);
        const double band = y - below;
        e[k] += band * band;
        below = y;
      }
      const double top = x[j] - below;
      e[bands - 1] += top * top;
    }
  }
}

}  // namespace

std::vector<std::uint8_t> activity(int rateHz, const stereo& track) {
  if (rateHz < framesPerSecond) {
    return {};
  }
  const auto hop = static_cast<std::size_t>(rateHz / framesPerSecond);
  const std::size_t n = track.frames();
  const std::size_t frames = (n + hop - 1) / hop;
  std::vector<double> energy(bytesPerFrame * frames, 0.0);
  // The ears fill separate bytes, so each runs on its own worker.
  runRanges(2, 1, [&](std::size_t ear, std::size_t) {
    addEnergies(track.ch[ear], hop, ear, energy, rateHz);
  });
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
