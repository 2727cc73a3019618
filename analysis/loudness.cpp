#include "analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/workers.h"

namespace valix {

namespace {

// Frames interleaved and handed to libebur128 at a time.
constexpr std::size_t chunkFrames = 4096;
// Frames of one true-peak stretch: about 24 s at 44.1 kHz, so that a few minutes of music give
// the workers a dozen stretches to share.
constexpr std::size_t stretchFrames = std::size_t{1} << 20;
// Frames fed before a stretch and measured again after it: more than the delay line of
// libebur128's oversampling filter (49 taps at four phases: 13 input samples), so that every
// oversampled value of the stretch is computed from the signal itself, as in a single pass.
constexpr std::size_t contextFrames = 64;

struct stateCloser {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using meter = std::unique_ptr<ebur128_state, stateCloser>;

// Hands frames [begin, end) of x to the meter through `scratch`, 2 × chunkFrames floats. When
// `peak` is given, raises it to the true peak of those frames.
bool feed(ebur128_state* state, const stereo& x, std::size_t begin, std::size_t end,
          std::vector<float>& scratch, double* peak = nullptr) {
  for (std::size_t at = begin; at < end; at += chunkFrames) {
    const std::size_t n = std::min(chunkFrames, end - at);
    for (std::size_t i = 0; i < n; ++i) {
      scratch[2 * i] = x.ch[0][at + i];
      scratch[2 * i + 1] = x.ch[1][at + i];
    }
    if (ebur128_add_frames_float(state, scratch.data(), n) != EBUR128_SUCCESS) return false;
    // libebur128 keeps the true peak of the last call apart from the one of the whole stream.
    for (unsigned c = 0; peak != nullptr && c < 2; ++c) {
      double callPeak = 0;
      ebur128_prev_true_peak(state, c, &callPeak);
      *peak = std::max(*peak, callPeak);
    }
  }
  return true;
}

// The true peak of stretch s, linear, or -1 when memory ran out.
double stretchPeak(int rateHz, const stereo& x, std::size_t s, std::vector<float>& scratch) {
  const meter state(ebur128_init(2, static_cast<unsigned long>(rateHz), EBUR128_MODE_TRUE_PEAK));
  if (!state) return -1;
  const std::size_t frames = x.frames();
  const std::size_t begin = s * stretchFrames;
  const std::size_t end = std::min(frames, begin + stretchFrames + contextFrames);
  double peak = 0;
  // The frames before the stretch only fill the filter; the peak counts from the stretch on.
  if (!feed(state.get(), x, begin - std::min(begin, contextFrames), begin, scratch) ||
      !feed(state.get(), x, begin, end, scratch, &peak))
    return -1;
  return peak;
}

}  // namespace

result<loudness> measureLoudness(int rateHz, const stereo& x) {
  const std::size_t frames = x.frames();
  const std::size_t stretches = (frames + stretchFrames - 1) / stretchFrames;
  const unsigned workers = processorCount();
  std::vector<std::vector<float>> scratch(workers, std::vector<float>(2 * chunkFrames));
  std::vector<double> peaks(stretches, 0);
  loudness measured;
  std::atomic<bool> outOfMemory{false};
  // Item 0, the longest, is taken first; the stretches fill the other workers meanwhile.
  shareWork(stretches + 1, workers, [&](std::size_t item, unsigned worker) {
    if (item > 0) {
      peaks[item - 1] = stretchPeak(rateHz, x, item - 1, scratch[worker]);
      if (peaks[item - 1] < 0) outOfMemory = true;
      return;
    }
    const meter state(
        ebur128_init(2, static_cast<unsigned long>(rateHz), EBUR128_MODE_I | EBUR128_MODE_LRA));
    if (!state || !feed(state.get(), x, 0, frames, scratch[worker]) ||
        ebur128_loudness_global(state.get(), &measured.integratedLufs) != EBUR128_SUCCESS ||
        ebur128_loudness_range(state.get(), &measured.rangeLu) != EBUR128_SUCCESS)
      outOfMemory = true;
  });
  if (outOfMemory) return fail("mémoire insuffisante pour mesurer la sonie");
  const double peak = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
  measured.truePeakDbtp = 20 * std::log10(peak);  // -infinity for a peak of 0
  return measured;
}

}  // namespace valix
