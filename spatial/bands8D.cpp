#include "spatial/bands8D.h"

#include <malloc.h>

#include "dsp/biquad.h"

namespace {

// Share of each channel that moves: leaves headroom for the bass line added back in the centre.
constexpr double movingLevel = 0.7;
// Above this the front/back treble contrast acts.
constexpr double trebleSplitHz = 3500;

}  // namespace

// The filters run sample by sample into the 32-bit arrays (the same recursion as `lowpass` on
// the whole padded channel), so no 64-bit copy of a channel is ever held.
bands8D splitBands(int rateHz, const stereo& x, double bassHz, std::size_t frames) {
  const std::size_t inFrames = x.frames();
  bands8D b;
  b.bass.assign(frames, 0.0f);
  if (bassHz > 0) {
    biquad f = newLowpass(rateHz, bassHz);
    for (std::size_t i = 0; i < frames; ++i) {
      const double m = i < inFrames ? (x.ch[0][i] + x.ch[1][i]) / 2 : 0.0;
      const float v = static_cast<float>(f.next(m));
      b.bass[i] = v;
      b.bassEnergy += static_cast<double>(v) * v;
    }
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<float>& full = b.full[c];
    std::vector<float>& high = b.high[c];
    full.resize(frames);
    high.resize(frames);
    biquad lo = newLowpass(rateHz, trebleSplitHz);
    const std::vector<double>& in = x.ch[c];
    for (std::size_t i = 0; i < frames; ++i) {
      const double v = ((i < inFrames ? in[i] : 0.0) - b.bass[i]) * movingLevel;
      full[i] = static_cast<float>(v);
      high[i] = static_cast<float>(v - lo.next(v));
    }
    malloc_trim(0);
  }
  return b;
}
