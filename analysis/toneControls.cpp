#include "analysis/toneControls.h"

#include <algorithm>
#include <cmath>

#include "dsp/biquad.h"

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
  for (auto& channel : track.ch) {
    for (float& v : channel) {
      v = static_cast<float>(v * scale);
    }
  }
}

void tone(int rateHz, double bassDb, double trebleDb, stereo& track) {
  if (bassDb == 0 && trebleDb == 0) {
    return;
  }
  // Gains of the filtered parts added back to the dry signal: +6 dB adds the band once more.
  const double bassGain = std::pow(10.0, bassDb / 20) - 1;
  const double trebleGain = std::pow(10.0, trebleDb / 20) - 1;
  double peak = 0;
  for (auto& channel : track.ch) {
    biquad bass = newLowpass(rateHz, bassEdgeHz);
    biquad belowTreble = newLowpass(rateHz, trebleEdgeHz);
    for (float& v : channel) {
      const double x = v;
      v = static_cast<float>(x + bassGain * bass.next(x) + trebleGain * (x - belowTreble.next(x)));
      peak = std::max(peak, double{std::abs(v)});
    }
  }
  limitPeak(peak, track);
}

}  // namespace valix
