#include "spatial/blockRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "dsp/cpuClones.h"
#include "spatial/sourcePair.h"

namespace valix {

namespace {

// Fills reads[0 .. taps + blockFrames - 1) with the source's band signal at the read position
// of output sample a + k for k = -(taps - 1) … blockFrames - 1: the onset delay ramps from t0 by
// `slope` per sample (extended backwards before the block), the band value is interpolated
// linearly between samples, and the high band is weighted by `treble`. Positions before the
// first sample or from the render's last one on (frames - 1) read silence. The window must
// hold every sample read inside the signal.
VALIX_CLONES_AVX2_AVX512
void readBands(blockScratch& s, const bandWindow& w, int source, std::size_t frames, std::int64_t a,
               int taps, double t0, double slope, float treble) {
  const int count = taps + static_cast<int>(blockFrames) - 1;
  const double a0 = static_cast<double>(a);
  auto position = [&](int idx) {
    const double k = idx - (taps - 1);
    return (a0 + k) - (t0 + slope * k);
  };
  // The position is linear in k, so the block's extremes are at its two ends; a sample of
  // margin each side covers their rounding. Samples lowest … top hold every pair read.
  const double first = position(0), last = position(count - 1);
  const double lowest = std::floor(std::min(first, last)) - 1;
  const double top = std::floor(std::max(first, last)) + 2;
  const double end = static_cast<double>(frames) - 1;
  const std::vector<float>& full = w.full[source];
  const std::vector<float>& high = w.high[source];
  float* reads = s.reads.data();
  const double span = top - lowest + 1;
  if (lowest >= static_cast<double>(w.begin) && top < static_cast<double>(w.end) &&
      span <= static_cast<double>(s.comb.size())) {
    // Inside the signal: blend the bands once per sample read, then interpolate the blend.
    const auto base = static_cast<std::size_t>(lowest) - w.begin;
    float* comb = s.comb.data();
    const float* fb = full.data() + base;
    const float* hb = high.data() + base;
    const auto samples = static_cast<std::size_t>(span);
    for (std::size_t q = 0; q < samples; ++q) comb[q] = fb[q] + treble * hb[q];
    // The position of entry idx is a + k plus the shift −(t0 + slope·k), monotone in k. While
    // the shift's integer part e holds, the entries read consecutive pairs of comb, in a loop
    // without gathers; e changes about once per block, where the delay crosses a whole sample.
    auto shift = [&](int idx) { return -(t0 + slope * (idx - (taps - 1))); };
    const double origin = a0 - (taps - 1) - lowest;  // comb index of entry 0 without shift
    int idx = 0;
    while (idx < count) {
      const double e = std::floor(shift(idx));
      int stop = count;
      if (slope != 0) {
        // The shift leaves [e, e + 1) once t0 + slope·k passes −e (rising delay) or −e − 1.
        const double k =
            slope > 0 ? std::floor((-t0 - e) / slope) + 1 : std::ceil((e + 1 + t0) / -slope);
        stop = static_cast<int>(
            std::clamp(k + (taps - 1), static_cast<double>(idx + 1), static_cast<double>(count)));
        while (stop > idx + 1 && std::floor(shift(stop - 1)) != e) --stop;
        while (stop < count && std::floor(shift(stop)) == e) ++stop;
      }
      const float* c = comb + static_cast<std::ptrdiff_t>(origin + e) + idx;  // pair of entry idx
      float* r = reads + idx;
      for (int j = 0; j < stop - idx; ++j) {
        const auto f = static_cast<float>(shift(idx + j) - e);
        r[j] = c[j] + (c[j + 1] - c[j]) * f;
      }
      idx = stop;
    }
    return;
  }
  for (int idx = 0; idx < count; ++idx) {
    const double p = position(idx);
    float v = 0;
    if (p >= 0 && p < end && p >= static_cast<double>(w.begin) &&
        p + 1 < static_cast<double>(w.end)) {
      const auto q = static_cast<std::size_t>(p);
      const float f = static_cast<float>(p - static_cast<double>(q));
      const std::size_t r = q - w.begin;
      const float lo = full[r] + (full[r + 1] - full[r]) * f;
      const float hi = high[r] + (high[r + 1] - high[r]) * f;
      v = lo + treble * hi;
    }
    reads[idx] = v;
  }
}

// acc[k] = Σ_l h[l]·reads[k + taps - 1 - l] for one whole block. The loop over k is the inner
// one so that it vectorises; even and odd taps go to two partial sums so that two chains of
// multiply-adds run at once.
VALIX_CLONES_AVX2_AVX512
void filterBlock(float* __restrict acc, const float* __restrict h, const float* __restrict reads,
                 int taps) {
  float even[blockFrames] = {};
  float odd[blockFrames] = {};
  int l = 0;
  for (; l + 1 < taps; l += 2) {
    const float c0 = h[l], c1 = h[l + 1];
    const float* s0 = reads + (taps - 1 - l);
    const float* s1 = s0 - 1;
    for (std::size_t k = 0; k < blockFrames; ++k) {
      even[k] += c0 * s0[k];
      odd[k] += c1 * s1[k];
    }
  }
  if (l < taps) {
    const float c = h[l];
    const float* s0 = reads + (taps - 1 - l);
    for (std::size_t k = 0; k < blockFrames; ++k) even[k] += c * s0[k];
  }
  for (std::size_t k = 0; k < blockFrames; ++k) acc[k] = even[k] + odd[k];
}

// mean[l] = (h0[l] + h1[l]) / 2: the filter of one block.
VALIX_CLONES_AVX2_AVX512
void meanResponse(float* __restrict mean, const float* __restrict h0, const float* __restrict h1,
                  int taps) {
  for (int l = 0; l < taps; ++l) mean[l] = (h0[l] + h1[l]) * 0.5f;
}

// Largest onset delay of the set, samples: blends never leave the range of the measured ones.
double longestDelay(const hrtfSet& set) {
  double d = 0;
  for (const auto& ring : set.rings)
    for (const dirIR& r : ring) d = std::max({d, r.delay[0], r.delay[1]});
  return d;
}

}  // namespace

blockScratch newBlockScratch(const hrtfSet& set) {
  const int taps = set.taps;
  blockScratch b;
  // Onset delays stay within [0, D], so a delay ramp changes by at most D/32 per sample, and a
  // block starting at a reads from a - (taps - 1)·(1 + D/32) - D to a + 31 + D; two samples
  // more each side cover the interpolation and rounding.
  const double delay = longestDelay(set);
  b.before = static_cast<std::size_t>((taps - 1) * (1 + delay / blockFrames) + delay) + 3;
  b.after = static_cast<std::size_t>(blockFrames + delay) + 3;
  const std::size_t readSpan = static_cast<std::size_t>(taps) + blockFrames;
  b.reads.resize(readSpan);
  b.mean.resize(static_cast<std::size_t>(taps));
  b.comb.resize(b.before + b.after + 4);
  for (auto* band :
       {&b.window.bass, &b.window.full[0], &b.window.full[1], &b.window.high[0], &b.window.high[1]})
    band->resize(windowFrames + b.before + b.after);
  // Records sized once: the lookups inside the block loop then only overwrite them.
  for (dirIRf* r : {&b.now.ir[0], &b.now.ir[1], &b.next.ir[0], &b.next.ir[1]})
    for (auto& h : r->h) h.assign(static_cast<std::size_t>(taps), 0.0f);
  return b;
}

std::pair<std::size_t, std::size_t> windowOf(const blockScratch& s, std::size_t begin,
                                             std::size_t end, std::size_t frames) {
  return {begin - std::min(begin, s.before), std::min(frames, end + s.after)};
}

void renderWindow(blockScratch& s, stereo& out, std::size_t begin, std::size_t end,
                  std::size_t frames, const hrtfSet& set, const hrtfFloats& floats, const opts& o) {
  const int taps = set.taps;
  std::array<float, blockFrames> acc{};
  // The ramp divides each block's delay change evenly over its 32 samples.
  constexpr double perSample = 1.0 / blockFrames;

  locate(s.now, set, floats, o, static_cast<std::int64_t>(begin));
  for (std::size_t a = begin; a < end; a += blockFrames) {
    locate(s.next, set, floats, o, static_cast<std::int64_t>(a + blockFrames));
    const std::size_t len = std::min(end - a, blockFrames);
    for (int i = 0; i < 2; ++i) {
      const auto treble = static_cast<float>((s.now.treble[i] + s.next.treble[i]) / 2);
      for (int j = 0; j < 2; ++j) {
        const double t0 = s.now.ir[i].delay[j];
        const double slope = (s.next.ir[i].delay[j] - t0) * perSample;
        readBands(s, s.window, i, frames, static_cast<std::int64_t>(a), taps, t0, slope, treble);
        meanResponse(s.mean.data(), s.now.ir[i].h[j].data(), s.next.ir[i].h[j].data(), taps);
        filterBlock(acc.data(), s.mean.data(), s.reads.data(), taps);
        float* y = out.ch[j].data() + a;
        // The first source writes the output, which was never cleared; the second adds.
        if (i == 0)
          std::copy_n(acc.data(), len, y);
        else
          for (std::size_t k = 0; k < len; ++k) y[k] += acc[k];
      }
    }
    std::swap(s.now, s.next);
  }
}

}  // namespace valix
