#include "analysis/toneControls.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Edges of the two shelves: the bass shelf is what a 160 Hz low-pass keeps, the treble shelf
// what a 5 kHz low-pass removes.
constexpr double bassEdgeHz = 160;
constexpr double trebleEdgeHz = 5000;

}  // namespace

void limitPeak(double peak, stereo& track) {
  if (!(peak > peakCeiling)) {
    return;
  }
  const double scale = peakCeiling / peak;
  splitWork(track.frames(), processorCount(), [&](std::size_t begin, std::size_t end) {
    for (auto& channel : track.ch) {
      for (std::size_t j = begin; j < end; ++j) {
        channel[j] = static_cast<float>(channel[j] * scale);
      }
    }
  });
}

void tone(int rateHz, double bassDb, double trebleDb, stereo& track) {
  if (bassDb == 0 && trebleDb == 0) {
    return;
  }
  // Gains of the filtered parts added back to the dry signal: +6 dB adds the band once more.
  const double bassGain = std::pow(10.0, bassDb / 20) - 1;
  const double trebleGain = std::pow(10.0, trebleDb / 20) - 1;
  // The channels are filtered apart, so each takes a processor.
  double peaks[2] = {};
  runRanges(2, 1, [&](std::size_t c, std::size_t) {
    biquad bass = newLowpass(rateHz, bassEdgeHz);
    biquad belowTreble = newLowpass(rateHz, trebleEdgeHz);
    double peak = 0;
    for (float& v : track.ch[c]) {
      const double x = v;
      v = static_cast<float>(x + bassGain * bass.next(x) + trebleGain * (x - belowTreble.next(x)));
      peak = std::max(peak, double{std::abs(v)});
    }
    peaks[c] = peak;
  });
  limitPeak(std::max(peaks[0], peaks[1]), track);
}

}  // namespace valix
