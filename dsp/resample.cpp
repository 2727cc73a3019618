#include "dsp/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>

#include "dsp/cpuClones.h"
#include "dsp/workers.h"

namespace valix {

namespace {

constexpr double pointsPerSample = 4096;  // kernel table resolution, points per input sample
constexpr double zeroCrossings = 32;      // sinc zero crossings on each side at the lower rate

// Above this many distinct output phases the per-phase coefficient sets would outgrow the
// caches (and memory, for tuning shifts by odd ratios): the kernel is then read per tap.
constexpr std::int64_t maxPhases = 4096;

// The windowed-sinc kernel sampled at 4096 points per input sample, and its reader.
struct kernelTable {
  double halfWidth;  // d, in input samples
  std::vector<double> t;

  kernelTable(double cutoff) : halfWidth(zeroCrossings / cutoff) {
    const std::size_t entries = static_cast<std::size_t>(pointsPerSample * halfWidth) + 2;
    // One more zero past the last entry: far into a long track (input positions past 2^27, where
    // doubles step by 3e-8 of a sample) the last tap's distance can come out a rounding step
    // beyond d, and its interpolation must then read zeros, not memory past the table.
    t.assign(entries + 1, 0.0);
    for (std::size_t i = 0; i < entries; ++i) {
      const double e = static_cast<double>(i) / pointsPerSample;
      if (e >= halfWidth) continue;
      const double z = std::numbers::pi * cutoff * e;
      const double sinc = z == 0 ? 1.0 : std::sin(z) / z;
      t[i] = cutoff * sinc * (0.5 + 0.5 * std::cos(std::numbers::pi * e / halfWidth));
    }
  }

  // K(u) by linear interpolation between neighbouring points; u within [0, d] up to rounding.
  double at(double u) const {
    const double p = pointsPerSample * u;
    const auto k = static_cast<std::size_t>(p);
    return t[k] + (t[k + 1] - t[k]) * (p - static_cast<double>(k));
  }
};

// One output sample at input position t, summing only the inputs that exist. Samples of 32 bits
// are widened exactly as they are read, so they give the bits their 64-bit copies would.
template <class sample>
double outputAt(std::span<const sample> x, const kernelTable& kernel, double t) {
  const double d = kernel.halfWidth;
  const double first = std::max(0.0, std::ceil(t - d));
  const double last = std::min(static_cast<double>(x.size()) - 1, std::floor(t + d));
  double sum = 0;
  for (double i = first; i <= last; ++i)
    sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * kernel.at(std::abs(t - i));
  return sum;
}

// The kernel table regrouped for outputs read tap by tap. On either side of an output's position
// t its taps lie whole input samples apart, so their table points lie 4096 apart with one
// fraction between points for all of them: the taps at or before t read points k0, k0 + 4096,
// … with the fraction of 4096·(t − ⌊t⌋), those after t points 4096 − c, 8192 − c, … with the
// complement (c = ⌈4096·(t − ⌊t⌋)⌉). Row r holds points r, r + 4096, r + 8192, …, so that a side's
// weights are read from two neighbouring rows, element by element, and each is the table's
// reading at its tap to the bit.
struct kernelRows {
  // Rows 0 … 4097: a side reads rows r and r + 1, r up to 4096 (after a whole position t).
  static constexpr std::size_t rows = static_cast<std::size_t>(pointsPerSample) + 2;
  std::size_t columns;
  std::vector<double> v;  // rows × columns, zero past the table's end

  explicit kernelRows(const kernelTable& kernel)
      : columns(kernel.t.size() / static_cast<std::size_t>(pointsPerSample) + 2),
        v(rows * columns, 0.0) {
    const auto step = static_cast<std::size_t>(pointsPerSample);
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t m = 0; m < columns && r + step * m < kernel.t.size(); ++m)
        v[r * columns + m] = kernel.t[r + step * m];
  }

  // w[m] = the reading of the points r + 4096·m and the next ones at `fraction`, m < n, as
  // kernelTable::at computes it.
  void weights(std::size_t r, double fraction, std::size_t n, double* w) const {
    const double* lo = v.data() + r * columns;
    const double* hi = lo + columns;
    for (std::size_t m = 0; m < n; ++m) w[m] = lo[m] + (hi[m] - lo[m]) * fraction;
  }
};

// outputAt(x, kernel, t) to the bit, its weights read by rows: the same products summed in the
// same order, without a conversion between table points and positions at every tap.
template <class sample>
double outputByRows(std::span<const sample> x, const kernelTable& kernel, const kernelRows& rows,
                    double t, double* left, double* right) {
  const double d = kernel.halfWidth;
  const double first = std::max(0.0, std::ceil(t - d));
  const double last = std::min(static_cast<double>(x.size()) - 1, std::floor(t + d));
  if (first > last) return 0;
  const double whole = std::floor(t);
  const double point = pointsPerSample * (t - whole);
  const double below = std::floor(point), above = std::ceil(point);
  // first ≤ ⌊t⌋ always (the kernel is wider than a sample). Taps first … min(⌊t⌋, last) read
  // left[⌊t⌋ − i]; taps ⌊t⌋ + 1 … last read right[i − ⌊t⌋ − 1].
  const auto firstTap = static_cast<std::size_t>(first), lastTap = static_cast<std::size_t>(last);
  const auto wholeTap = static_cast<std::size_t>(whole);
  const std::size_t leftTaps = std::min(wholeTap, lastTap) - firstTap + 1;
  const std::size_t rightTaps = lastTap > wholeTap ? lastTap - wholeTap : 0;
  rows.weights(static_cast<std::size_t>(below), point - below, wholeTap - firstTap + 1, left);
  rows.weights(static_cast<std::size_t>(pointsPerSample - above), above - point, rightTaps, right);
  double sum = 0;
  std::size_t i = firstTap;
  for (std::size_t n = 0; n < leftTaps; ++n, ++i)
    sum += static_cast<double>(x[i]) * left[wholeTap - i];
  for (std::size_t n = 0; n < rightTaps; ++n, ++i) sum += static_cast<double>(x[i]) * right[n];
  return sum;
}

// Coefficients for every output phase when the rates have a small common period: output j
// with phase j mod phases starts at input (j / phases)·step + first[phase] and weights `width`
// consecutive inputs. Zero-padded to a common width so that the inner loop is one fixed dot
// product.
struct phaseBank {
  std::int64_t phases = 0;
  std::int64_t step = 0;  // input samples per period of `phases` outputs
  std::size_t width = 0;
  std::vector<std::int64_t> first;
  std::vector<double> coef;  // phases × width

  phaseBank(const kernelTable& kernel, double ratio, std::int64_t phaseCount,
            std::int64_t inputStep)
      : phases(phaseCount), step(inputStep), first(phaseCount) {
    const double d = kernel.halfWidth;
    std::int64_t widest = 0;
    for (std::int64_t p = 0; p < phases; ++p) {
      const double t = static_cast<double>(p) / ratio;
      first[p] = static_cast<std::int64_t>(std::ceil(t - d));
      widest = std::max(widest, static_cast<std::int64_t>(std::floor(t + d)) - first[p] + 1);
    }
    width =
        (static_cast<std::size_t>(widest) + 3) / 4 * 4;  // whole registers; the padding weighs 0
    coef.assign(static_cast<std::size_t>(phases) * width, 0.0);
    for (std::int64_t p = 0; p < phases; ++p) {
      const double t = static_cast<double>(p) / ratio;
      const auto last = static_cast<std::int64_t>(std::floor(t + d));
      for (std::int64_t i = first[p]; i <= last; ++i)
        coef[static_cast<std::size_t>(p) * width + static_cast<std::size_t>(i - first[p])] =
            kernel.at(std::abs(t - static_cast<double>(i)));
    }
  }
};

using lanes = double __attribute__((vector_size(32)));  // four doubles: one AVX register
using floatLanes = float __attribute__((vector_size(16)));

// Four samples from `from` into v as doubles: 32-bit ones widened exactly. (By reference: a
// vector returned by value would change the calling convention between instruction sets.)
inline void load(lanes& v, const double* from) { std::memcpy(&v, from, sizeof v); }
inline void load(lanes& v, const float* from) {
  floatLanes narrow;
  std::memcpy(&narrow, from, sizeof narrow);
  v = __builtin_convertvector(narrow, lanes);
}

// Σ a[i]·b[i] over n samples, n a multiple of 4: eight running sums in two registers.
template <class sample>
inline double dot(const double* a, const sample* b, std::size_t n) {
  lanes s0{}, s1{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    lanes a0, a1, b0, b1;
    load(a0, a + i);
    load(a1, a + i + 4);
    load(b0, b + i);
    load(b1, b + i + 4);
    s0 += a0 * b0;
    s1 += a1 * b1;
  }
  if (i < n) {
    lanes a0, b0;
    load(a0, a + i);
    load(b0, b + i);
    s0 += a0 * b0;
  }
  const lanes s = s0 + s1;
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// Outputs [begin, end) from the per-phase coefficients where their inputs all exist, else
// (near the ends) tap by tap from the table. The phase advances by one per output, so no
// division is needed inside the loop.
template <class sample, class result>
VALIX_CLONES_AVX2 void resampleBank(std::span<const sample> x, const kernelTable& kernel,
                                    const phaseBank& bank, double ratio, std::span<result> y,
                                    std::size_t begin, std::size_t end) {
  const auto length = static_cast<std::int64_t>(x.size());
  const auto width = static_cast<std::int64_t>(bank.width);
  std::int64_t phase = static_cast<std::int64_t>(begin) % bank.phases;
  std::int64_t base = static_cast<std::int64_t>(begin) / bank.phases * bank.step;
  for (std::size_t j = begin; j < end; ++j) {
    const std::int64_t start = base + bank.first[phase];
    if (start >= 0 && start + width <= length) {
      y[j] = static_cast<result>(
          dot(&bank.coef[static_cast<std::size_t>(phase) * bank.width], &x[start], bank.width));
    } else {
      y[j] = static_cast<result>(outputAt(x, kernel, static_cast<double>(j) / ratio));
    }
    if (++phase == bank.phases) {
      phase = 0;
      base += bank.step;
    }
  }
}

template <class sample, class result>
void resampleRange(std::span<const sample> x, const kernelTable& kernel, const phaseBank* bank,
                   const kernelRows* rows, double ratio, std::span<result> y, std::size_t begin,
                   std::size_t end) {
  if (bank) return resampleBank(x, kernel, *bank, ratio, y, begin, end);
  std::vector<double> left(rows->columns), right(rows->columns);
  for (std::size_t j = begin; j < end; ++j)
    y[j] = static_cast<result>(
        outputByRows(x, kernel, *rows, static_cast<double>(j) / ratio, left.data(), right.data()));
}

}  // namespace

struct resampler::tables {
  double ratio;
  kernelTable kernel;
  std::optional<phaseBank> bank;
  std::optional<kernelRows> rows;  // without a bank

  tables(std::int64_t fromHz, std::int64_t toHz)
      : ratio(static_cast<double>(toHz) / static_cast<double>(fromHz)),
        kernel(std::min(1.0, ratio)) {
    const std::int64_t common = std::gcd(fromHz, toHz);
    if (toHz / common <= maxPhases)
      bank.emplace(kernel, ratio, toHz / common, fromHz / common);
    else
      rows.emplace(kernel);
  }
};

resampler::resampler(std::int64_t fromHz, std::int64_t toHz)
    : fromHz_(fromHz),
      toHz_(toHz),
      tables_(fromHz == toHz ? nullptr : std::make_unique<tables>(fromHz, toHz)) {}

resampler::~resampler() = default;

template <class sample, class output>
void resampler::convert(std::span<const sample> x, output& y, unsigned workers,
                        progressTo to) const {
  const tables& t = *tables_;
  const auto outputLength =
      static_cast<std::size_t>(std::ceil(static_cast<double>(x.size()) * t.ratio));
  y.resize(outputLength);
  // Contiguous ranges of outputLength / workers + 1 samples, one thread each: every worker streams
  // through its own part of the input.
  // Each range goes in pieces, so that the progress moves while the workers stream.
  constexpr std::size_t pieceLength = 1 << 16;
  progressCounter counted(to, outputLength);
  runRanges(outputLength, outputLength / std::max(1u, workers) + 1,
            [&](std::size_t begin, std::size_t end) {
              for (std::size_t piece = begin; piece < end; piece += pieceLength) {
                const std::size_t pieceEnd = std::min(end, piece + pieceLength);
                resampleRange(x, t.kernel, t.bank ? &*t.bank : nullptr, t.rows ? &*t.rows : nullptr,
                              t.ratio, std::span(y), piece, pieceEnd);
                counted.advance(pieceEnd - piece);
              }
            });
  counted.finish();
}

std::vector<double> resampler::operator()(std::vector<double> x, unsigned workers,
                                          progressTo to) const {
  if (fromHz_ == toHz_) return x;
  std::vector<double> y;
  convert(std::span<const double>(x), y, workers, to);
  return y;
}

std::vector<float, uninitialised<float>> resampler::operator()(std::span<const float> x,
                                                               unsigned workers,
                                                               progressTo to) const {
  if (fromHz_ == toHz_) return {x.begin(), x.end()};
  std::vector<float, uninitialised<float>> y;
  convert(x, y, workers, to);
  return y;
}

std::vector<double> resample(std::vector<double> x, std::int64_t fromHz, std::int64_t toHz) {
  return resample(std::move(x), fromHz, toHz, processorCount());
}

std::vector<double> resample(std::vector<double> x, std::int64_t fromHz, std::int64_t toHz,
                             unsigned workers, progressTo to) {
  return resampler(fromHz, toHz)(std::move(x), workers, to);
}

}  // namespace valix
