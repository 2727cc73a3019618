#include "analysis/loudness.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "dsp/cpuClones.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// The K-weighting: libebur128's two filters of BS.1770 (a high shelf, then a high-pass), as the
// one fourth-order filter it runs, its coefficients computed for the rate the same way.
struct kWeighting {
  double b[5];
  double a[5];
};

kWeighting kWeightingAt(int rateHz) {
  const double rate = rateHz;
  double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
  double q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1 + k / q + k * k;
  const double pb[3] = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0,
                        (vh - vb * k / q + k * k) / a0};
  const double pa[3] = {1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
  k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
  q = 0.5003270373238773;
  const double rb[3] = {1, -2, 1};
  const double ra[3] = {1, 2 * (k * k - 1) / (1 + k / q + k * k),
                        (1 - k / q + k * k) / (1 + k / q + k * k)};
  kWeighting f{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      f.b[i + j] += pb[i] * rb[j];
      f.a[i + j] += pa[i] * ra[j];
    }
  return f;
}

// The filter runs on fixed segments of the signal, eight chains (four segments, both channels)
// in step on one worker, enough to hide the wait of each sample on the one before. A segment's
// chain starts half a second early from a silent state: the filter's slowest pole (38 Hz,
// critically damped) forgets that start by a factor of 1e-50 within it, so the samples of the
// segment come out as those of one pass over the whole signal to the last bits. Before the signal
// the chains read silence, which leaves the state silent.
constexpr std::size_t segmentBlocks = 100;  // gating steps of 100 ms: 10 s
constexpr double warmSeconds = 0.5;
constexpr std::size_t lanes = 8;
constexpr std::size_t segmentsPerGroup = lanes / 2;

// Four doubles, one per chain, in one register where the processor has them.
typedef double chainValues __attribute__((vector_size(4 * sizeof(double))));
constexpr std::size_t vectors = lanes / 4;

struct kLanes {
  chainValues v[4][vectors] = {};  // the filter's state, newest first
};

// Runs the chains over n samples, lane k reading src[k][0 … n); adds the squares of the
// K-weighted samples to sum[k] when `sum` is given. The recursion's newest term is subtracted
// last, so that each sample waits on the one before for a single multiply-add.
VALIX_CLONES_AVX2
void kWeigh(const kWeighting& f, kLanes& s, const std::array<const float*, lanes>& src,
            std::size_t n, double* sum) {
  chainValues acc[vectors] = {};
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < vectors; ++k) {
      const chainValues in = {src[4 * k][i], src[4 * k + 1][i], src[4 * k + 2][i],
                              src[4 * k + 3][i]};
      const chainValues v0 =
          in - f.a[4] * s.v[3][k] - f.a[3] * s.v[2][k] - f.a[2] * s.v[1][k] - f.a[1] * s.v[0][k];
      const chainValues y = f.b[0] * v0 + f.b[1] * s.v[0][k] + f.b[2] * s.v[1][k] +
                            f.b[3] * s.v[2][k] + f.b[4] * s.v[3][k];
      acc[k] += y * y;
      s.v[3][k] = s.v[2][k];
      s.v[2][k] = s.v[1][k];
      s.v[1][k] = s.v[0][k];
      s.v[0][k] = v0;
    }
  }
  if (sum != nullptr)
    for (std::size_t k = 0; k < lanes; ++k) sum[k] += acc[k / 4][k % 4];
}

// libebur128's lowest block energy that counts: -70 LUFS.
const double absoluteGateEnergy = std::pow(10.0, (-70.0 + 0.691) / 10);

double loudnessOf(double energy) { return 10 * (std::log(energy) / std::log(10.0)) - 0.691; }

// The sums of the squared K-weighted samples of both channels over each whole step of 100 ms
// (`stepFrames`), one per step: `groups` items of work for shareWork, each filling its own steps.
struct stepEnergies {
  std::size_t stepFrames;
  std::size_t warmFrames;
  std::size_t steps;
  std::vector<double> sums;
  std::vector<float> silence;
  kWeighting filter;

  stepEnergies(int rateHz, std::size_t frames)
      : stepFrames((static_cast<std::size_t>(rateHz) + 5) / 10),
        warmFrames(static_cast<std::size_t>(warmSeconds * rateHz)),
        steps(frames / stepFrames),
        sums(steps),
        silence(std::max(stepFrames, warmFrames)),
        filter(kWeightingAt(rateHz)) {}

  std::size_t segments() const { return (steps + segmentBlocks - 1) / segmentBlocks; }
  std::size_t groups() const { return (segments() + segmentsPerGroup - 1) / segmentsPerGroup; }

  // The steps of the segments of group g.
  void fill(const stereo& x, std::size_t g) {
    const std::size_t warm = warmFrames;
    kLanes state;
    std::array<const float*, lanes> src{};
    std::size_t first[segmentsPerGroup], count[segmentsPerGroup];
    for (std::size_t part = 0; part < segmentsPerGroup; ++part) {
      const std::size_t segment = segmentsPerGroup * g + part;
      first[part] = std::min(steps, segment * segmentBlocks);
      count[part] = std::min(steps, first[part] + segmentBlocks) - first[part];
      const std::size_t begin = first[part] * stepFrames;
      for (std::size_t c = 0; c < 2; ++c)
        src[2 * part + c] = begin >= warm ? x.ch[c].data() + begin - warm : silence.data();
    }
    // A segment that starts within the warm-up of the signal's start is the first: its chain
    // reads silence before the signal, and leaves it exactly at rest.
    kWeigh(filter, state, src, warm, nullptr);
    for (std::size_t step = 0; step < count[0]; ++step) {
      for (std::size_t part = 0; part < segmentsPerGroup; ++part)
        for (std::size_t c = 0; c < 2; ++c)
          src[2 * part + c] = step < count[part]
                                  ? x.ch[c].data() + (first[part] + step) * stepFrames
                                  : silence.data();
      double sum[lanes] = {};
      kWeigh(filter, state, src, stepFrames, sum);
      for (std::size_t part = 0; part < segmentsPerGroup; ++part)
        if (step < count[part]) sums[first[part] + step] = sum[2 * part] + sum[2 * part + 1];
    }
  }
};

// The integrated loudness from the steps: gating blocks of four steps every step, gated at
// -70 LUFS and then 10 LU below the loudness of the blocks above that.
double integratedOf(const stepEnergies& e) {
  std::vector<double> blocks;
  const double frames = static_cast<double>(4 * e.stepFrames);
  for (std::size_t m = 4; m <= e.steps; ++m) {
    const double z = (e.sums[m - 4] + e.sums[m - 3] + e.sums[m - 2] + e.sums[m - 1]) / frames;
    if (z >= absoluteGateEnergy) blocks.push_back(z);
  }
  if (blocks.empty()) return -std::numeric_limits<double>::infinity();
  double mean = 0;
  for (double z : blocks) mean += z;
  const double relativeGate = mean / static_cast<double>(blocks.size()) * std::pow(10.0, -1.0);
  double gated = 0;
  std::size_t kept = 0;
  for (double z : blocks)
    if (z >= relativeGate) {
      gated += z;
      ++kept;
    }
  if (kept == 0) return -std::numeric_limits<double>::infinity();
  return loudnessOf(gated / static_cast<double>(kept));
}

// The loudness range (EBU Tech 3342) from the steps: short-term blocks of 3 s every second,
// gated at -70 LUFS and 20 LU below their mean, from their 10th to their 95th percentile.
double rangeOf(const stepEnergies& e) {
  std::vector<double> blocks;
  const double frames = static_cast<double>(30 * e.stepFrames);
  for (std::size_t m = 30; m <= e.steps; m += 10) {
    double sum = 0;
    for (std::size_t s = m - 30; s < m; ++s) sum += e.sums[s];
    if (sum / frames >= absoluteGateEnergy) blocks.push_back(sum / frames);
  }
  if (blocks.empty()) return 0;
  std::sort(blocks.begin(), blocks.end());
  double power = 0;
  for (double z : blocks) power += z;
  const double gate = std::pow(10.0, -20.0 / 10) * (power / static_cast<double>(blocks.size()));
  const auto kept = std::lower_bound(blocks.begin(), blocks.end(), gate);
  const auto size = static_cast<std::size_t>(blocks.end() - kept);
  if (size == 0) return 0;
  const double high = kept[static_cast<std::ptrdiff_t>(static_cast<double>(size - 1) * 0.95 + 0.5)];
  const double low = kept[static_cast<std::ptrdiff_t>(static_cast<double>(size - 1) * 0.1 + 0.5)];
  return loudnessOf(high) - loudnessOf(low);
}

// The true peak is looked for block by block: short blocks, so that few of them lie near the
// peak.
constexpr std::size_t blockFrames = 64;
// libebur128 oversamples with a 49-tap Hann-windowed sinc: an oversampled value is a weighted
// sum of the sample and the 12 before it (four phases), or the 24 before it (two phases).
constexpr int taps = 49;
constexpr std::size_t historyFrames = 24;

// No oversampled value exceeds the largest magnitude among its samples times the largest sum
// of absolute weights of one phase of that filter: 1.8642 for its four phases (below 96 kHz),
// 2.3068 for its two (below 192 kHz), 1 above, where it does not oversample. 1 % more covers the
// rounding of the filter's float arithmetic.
double oversamplingBound(int rateHz) {
  const double weights = rateHz < 96000 ? 1.8642 : rateHz < 192000 ? 2.3068 : 1;
  return weights * 1.01;
}

// libebur128's oversampling filter cut into its phases: four below 96 kHz, two below 192 kHz,
// none above. Each phase is a list of (delay in frames, weight), the weights that are not zero,
// in the order libebur128 adds them.
struct oversampler {
  std::vector<std::vector<std::pair<std::size_t, double>>> phases;
};

oversampler oversamplerAt(int rateHz) {
  const int factor = rateHz < 96000 ? 4 : rateHz < 192000 ? 2 : 0;
  oversampler o;
  o.phases.resize(static_cast<std::size_t>(factor));
  for (int j = 0; j < taps && factor > 0; ++j) {
    const double m = j - (taps - 1) / 2.0;
    double c = 1;
    if (std::fabs(m) > 0.000001)
      c = std::sin(m * std::numbers::pi / factor) / (m * std::numbers::pi / factor);
    c *= 0.5 * (1 - std::cos(2 * std::numbers::pi * j / (taps - 1)));
    if (std::fabs(c) > 0.000001)
      o.phases[static_cast<std::size_t>(j % factor)].emplace_back(j / factor, c);
  }
  return o;
}

// The largest magnitude of the oversampled values of frames [begin, end) (at most blockFrames)
// of one channel, each computed as libebur128 does: a sum in double of the float samples times
// the weights, rounded to float; samples before the signal count as silence.
VALIX_CLONES_AVX2_AVX512
float blockTruePeak(const oversampler& o, const float* x, std::size_t begin, std::size_t end) {
  constexpr std::size_t lead = historyFrames;
  double in[lead + blockFrames];
  const std::size_t n = end - begin;
  for (std::size_t k = 0; k < lead + n; ++k)
    in[k] = begin + k >= lead ? static_cast<double>(x[begin + k - lead]) : 0.0;
  float best = 0;
  for (const auto& phase : o.phases) {
    double acc[blockFrames] = {};
    for (const auto& [delay, weight] : phase)
      for (std::size_t i = 0; i < n; ++i) acc[i] += in[lead + i - delay] * weight;
    for (std::size_t i = 0; i < n; ++i)
      best = std::max(best, std::fabs(static_cast<float>(acc[i])));
  }
  return best;
}

// The largest magnitude among n samples, found on their bits: the order of non-negative floats
// is that of their bits, and a maximum of integers takes the processor's widest registers.
VALIX_CLONES_AVX2
float largestMagnitude(const float* x, std::size_t n) {
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < n; ++i)
    largest = std::max(largest, std::bit_cast<std::uint32_t>(x[i]) & 0x7fffffffu);
  return std::bit_cast<float>(largest);
}

// For each block, the largest magnitude among the samples its oversampled values are made of.
std::vector<float> blockMagnitudes(const stereo& x, unsigned workers) {
  const std::size_t frames = x.frames();
  std::vector<float> magnitudes((frames + blockFrames - 1) / blockFrames);
  splitWork(magnitudes.size(), workers, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) {
      const std::size_t begin = b * blockFrames - std::min(b * blockFrames, historyFrames);
      const std::size_t end = std::min(frames, (b + 1) * blockFrames);
      magnitudes[b] = std::max(largestMagnitude(x.ch[0].data() + begin, end - begin),
                               largestMagnitude(x.ch[1].data() + begin, end - begin));
    }
  });
  return magnitudes;
}

// The blocks whose oversampled values may rise above the sample peak `top` (their magnitude at
// least `floor`), loudest first so that the true peak is found early and lets most of them be
// skipped: a counting sort into bands of magnitude, each band in the order of the signal, which
// costs a fraction of a full sort and orders the blocks nearly as well.
std::vector<std::uint32_t> likelyFirst(const std::vector<float>& magnitudes, double floor,
                                       double top) {
  constexpr std::size_t bands = 256;
  const double width = std::max(top - floor, 1e-30);
  auto bandOf = [&](float m) {
    return std::min(bands - 1, static_cast<std::size_t>((top - m) / width * bands));
  };
  std::vector<std::uint32_t> start(bands + 1, 0);
  for (float m : magnitudes)
    if (m >= floor) ++start[bandOf(m) + 1];
  for (std::size_t band = 0; band < bands; ++band) start[band + 1] += start[band];
  std::vector<std::uint32_t> order(start[bands]);
  for (std::size_t b = 0; b < magnitudes.size(); ++b)
    if (magnitudes[b] >= floor)
      order[start[bandOf(magnitudes[b])]++] = static_cast<std::uint32_t>(b);
  return order;
}

// Raises `best` (a linear peak) to the value v when it is larger.
void raise(std::atomic<double>& best, double v) {
  double seen = best.load();
  while (v > seen && !best.compare_exchange_weak(seen, v)) {
  }
}

loudness measure(int rateHz, const stereo& x) {
  const std::size_t frames = x.frames();
  const unsigned workers = processorCount();
  const std::vector<float> magnitudes = blockMagnitudes(x, workers);
  const double samplePeak =
      magnitudes.empty() ? 0.0 : *std::max_element(magnitudes.begin(), magnitudes.end());
  const double bound = oversamplingBound(rateHz);
  const std::vector<std::uint32_t> order = likelyFirst(magnitudes, samplePeak / bound, samplePeak);
  // The true peak is never below the sample peak.
  std::atomic<double> peak{samplePeak};

  stepEnergies energies(rateHz, frames);
  const std::size_t groups = energies.groups();
  const oversampler filter = oversamplerAt(rateHz);
  // The loudness's segments come first; the true-peak blocks keep the workers busy after them.
  shareWork(groups + order.size(), workers, [&](std::size_t item, unsigned) {
    if (item < groups) {
      energies.fill(x, item);
      return;
    }
    const std::size_t b = order[item - groups];
    if (filter.phases.empty() || magnitudes[b] * bound < peak.load()) return;
    const std::size_t begin = b * blockFrames;
    const std::size_t end = std::min(frames, begin + blockFrames);
    for (const auto& channel : x.ch) raise(peak, blockTruePeak(filter, channel.data(), begin, end));
  });
  loudness measured;
  measured.integratedLufs = integratedOf(energies);
  measured.rangeLu = rangeOf(energies);
  measured.truePeakDbtp = 20 * std::log10(peak.load());  // -infinity for a peak of 0
  return measured;
}

}  // namespace

result<loudness> measureLoudness(int rateHz, const stereo& x) {
  try {
    return measure(rateHz, x);
  } catch (const std::bad_alloc&) {
    return fail("mémoire insuffisante pour mesurer la sonie");
  }
}

}  // namespace valix
