#include "spatial/blockRenderer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "spatial/sourcePair.h"

namespace {

// Fills reads[0 .. taps + blockFrames - 1) with the source's band signal at the read position
// of output sample a + k for k = -(taps - 1) … blockFrames - 1: the onset delay ramps from t0 by
// `slope` per sample (extended backwards before the block), the band value is interpolated
// linearly between samples, and the high band is weighted by `treble`. Positions before the
// first sample or from the last one on read silence.
void readBands(float* reads, const std::vector<float>& full, const std::vector<float>& high,
               std::int64_t a, int taps, double t0, double slope, float treble) {
  const double last = static_cast<double>(full.size()) - 1;
  const int count = taps + static_cast<int>(blockFrames) - 1;
  for (int idx = 0; idx < count; ++idx) {
    const double k = idx - (taps - 1);
    const double p = (static_cast<double>(a) + k) - (t0 + slope * k);
    float v = 0;
    if (p >= 0 && p < last) {
      const auto q = static_cast<std::size_t>(p);
      const float f = static_cast<float>(p - static_cast<double>(q));
      const float lo = full[q] + (full[q + 1] - full[q]) * f;
      const float hi = high[q] + (high[q + 1] - high[q]) * f;
      v = lo + treble * hi;
    }
    reads[idx] = v;
  }
}

// acc[k] = Σ_l h[l]·reads[k + taps - 1 - l] for one whole block. The loop over k is the inner
// one so that it vectorises without reordering any sum: each output adds its taps in order.
[[gnu::target_clones("arch=x86-64-v3", "default")]]
void filterBlock(float* acc, const float* h, const float* reads, int taps) {
  std::fill(acc, acc + blockFrames, 0.0f);
  for (int l = 0; l < taps; ++l) {
    const float c = h[l];
    const float* src = reads + (taps - 1 - l);
    for (std::size_t k = 0; k < blockFrames; ++k) acc[k] += c * src[k];
  }
}

}  // namespace

void renderBlocks(stereo& out, std::size_t begin, std::size_t end, const bands8D& bands,
                  const hrtfSet& set, const opts& o) {
  const int taps = set.taps;
  std::vector<float> reads(static_cast<std::size_t>(taps) + blockFrames);
  std::vector<float> mean(static_cast<std::size_t>(taps));
  std::array<float, blockFrames> acc{};
  sourcePair now, next;
  dirIR spare;
  // The ramp divides each block's delay change evenly over its 32 samples.
  constexpr double perSample = 1.0 / blockFrames;

  locate(now, spare, set, o, static_cast<std::int64_t>(begin));
  for (std::size_t a = begin; a < end; a += blockFrames) {
    locate(next, spare, set, o, static_cast<std::int64_t>(a + blockFrames));
    const std::size_t len = std::min(end - a, blockFrames);
    for (int i = 0; i < 2; ++i) {
      const auto treble = static_cast<float>((now.treble[i] + next.treble[i]) / 2);
      for (int j = 0; j < 2; ++j) {
        const double t0 = now.ir[i].delay[j];
        const double slope = (next.ir[i].delay[j] - t0) * perSample;
        readBands(reads.data(), bands.full[i], bands.high[i], static_cast<std::int64_t>(a), taps,
                  t0, slope, treble);
        const double* h0 = now.ir[i].h[j].data();
        const double* h1 = next.ir[i].h[j].data();
        for (int l = 0; l < taps; ++l) mean[l] = static_cast<float>((h0[l] + h1[l]) / 2);
        filterBlock(acc.data(), mean.data(), reads.data(), taps);
        double* y = out.ch[j].data() + a;
        for (std::size_t k = 0; k < len; ++k) y[k] += acc[k];
      }
    }
    std::swap(now, next);
  }
}
