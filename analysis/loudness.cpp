#include "analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "dsp/workers.h"

namespace valix {

namespace {

// Frames interleaved and handed to libebur128 at a time.
constexpr std::size_t chunkFrames = 4096;
// The true peak is looked for block by block: short blocks, so that few of them lie near the
// peak, but long enough that a block's frames outnumber the ones fed before it.
constexpr std::size_t blockFrames = 64;
// libebur128 oversamples with a 49-tap Hann-windowed sinc: an oversampled value is a weighted
// sum of the last 13 samples. A block's values are computed from the block fed after the
// contextFrames before it, so that each is the one a single pass computes.
constexpr std::size_t delayFrames = 13;
constexpr std::size_t contextFrames = 16;
// No oversampled value exceeds the largest magnitude among its 13 samples times the largest sum
// of absolute weights of one phase of that filter: 1.8642 for its four phases (below 96 kHz),
// 2.3068 for its two (below 192 kHz), 1 above, where it does not oversample. 1 % more covers the
// rounding of the filter's float arithmetic.
double oversamplingBound(int rateHz) {
  const double weights = rateHz < 96000 ? 1.8642 : rateHz < 192000 ? 2.3068 : 1;
  return weights * 1.01;
}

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

// For each block, the largest magnitude among the samples its oversampled values are made of.
std::vector<float> blockMagnitudes(const stereo& x, unsigned workers) {
  const std::size_t frames = x.frames();
  std::vector<float> magnitudes((frames + blockFrames - 1) / blockFrames);
  splitWork(magnitudes.size(), workers, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) {
      const std::size_t begin = b * blockFrames - std::min(b * blockFrames, delayFrames);
      const std::size_t end = std::min(frames, (b + 1) * blockFrames);
      float largest = 0;
      for (const auto& channel : x.ch)
        for (std::size_t i = begin; i < end; ++i)
          largest = std::max(largest, std::fabs(channel[i]));
      magnitudes[b] = largest;
    }
  });
  return magnitudes;
}

// Raises `best` (a linear peak) to the value v when it is larger.
void raise(std::atomic<double>& best, double v) {
  double seen = best.load();
  while (v > seen && !best.compare_exchange_weak(seen, v)) {
  }
}

}  // namespace

result<loudness> measureLoudness(int rateHz, const stereo& x) {
  const std::size_t frames = x.frames();
  const unsigned workers = processorCount();
  const auto rate = static_cast<unsigned long>(rateHz);
  // Blocks in falling order of their bound, so that the true peak is found early and the blocks
  // that cannot hold a larger value are skipped: the peak is exact, the work a fraction.
  const std::vector<float> magnitudes = blockMagnitudes(x, workers);
  std::vector<std::uint32_t> order(magnitudes.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return magnitudes[a] > magnitudes[b] || (magnitudes[a] == magnitudes[b] && a < b);
  });
  const double bound = oversamplingBound(rateHz);
  // The true peak is never below the sample peak.
  std::atomic<double> peak{order.empty() ? 0.0 : magnitudes[order[0]]};

  std::vector<std::vector<float>> scratch(workers, std::vector<float>(2 * chunkFrames));
  std::vector<meter> peakMeters(workers);
  loudness measured;
  std::atomic<bool> outOfMemory{false};
  // Item 0, the one long pass, is taken first; the blocks keep the other workers busy meanwhile.
  shareWork(order.size() + 1, workers, [&](std::size_t item, unsigned worker) {
    if (item == 0) {
      const meter state(ebur128_init(2, rate, EBUR128_MODE_I | EBUR128_MODE_LRA));
      if (!state || !feed(state.get(), x, 0, frames, scratch[worker]) ||
          ebur128_loudness_global(state.get(), &measured.integratedLufs) != EBUR128_SUCCESS ||
          ebur128_loudness_range(state.get(), &measured.rangeLu) != EBUR128_SUCCESS)
        outOfMemory = true;
      return;
    }
    const std::size_t b = order[item - 1];
    if (magnitudes[b] * bound < peak.load() || outOfMemory) return;
    meter& state = peakMeters[worker];
    if (!state) state.reset(ebur128_init(2, rate, EBUR128_MODE_TRUE_PEAK));
    const std::size_t begin = b * blockFrames;
    const std::size_t end = std::min(frames, begin + blockFrames);
    double blockPeak = 0;
    if (!state ||
        !feed(state.get(), x, begin - std::min(begin, contextFrames), begin, scratch[worker]) ||
        !feed(state.get(), x, begin, end, scratch[worker], &blockPeak)) {
      outOfMemory = true;
      return;
    }
    raise(peak, blockPeak);
  });
  if (outOfMemory) return fail("mémoire insuffisante pour mesurer la sonie");
  measured.truePeakDbtp = 20 * std::log10(peak.load());  // -infinity for a peak of 0
  return measured;
}

}  // namespace valix
