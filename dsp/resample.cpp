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

// One output sample at input position t, summing only the inputs that exist.
double outputAt(std::span<const double> x, const kernelTable& kernel, double t) {
  const double d = kernel.halfWidth;
  const double first = std::max(0.0, std::ceil(t - d));
  const double last = std::min(static_cast<double>(x.size()) - 1, std::floor(t + d));
  double sum = 0;
  for (double i = first; i <= last; ++i)
    sum += x[static_cast<std::size_t>(i)] * kernel.at(std::abs(t - i));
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

// Σ a[i]·b[i] over n samples, n a multiple of 4: eight running sums in two registers.
inline double dot(const double* a, const double* b, std::size_t n) {
  lanes s0{}, s1{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    lanes a0, a1, b0, b1;
    std::memcpy(&a0, a + i, sizeof a0);
    std::memcpy(&a1, a + i + 4, sizeof a1);
    std::memcpy(&b0, b + i, sizeof b0);
    std::memcpy(&b1, b + i + 4, sizeof b1);
    s0 += a0 * b0;
    s1 += a1 * b1;
  }
  if (i < n) {
    lanes a0, b0;
    std::memcpy(&a0, a + i, sizeof a0);
    std::memcpy(&b0, b + i, sizeof b0);
    s0 += a0 * b0;
  }
  const lanes s = s0 + s1;
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// Outputs [begin, end) from the per-phase coefficients where their inputs all exist, else
// (near the ends) tap by tap from the table. The phase advances by one per output, so no
// division is needed inside the loop.
VALIX_CLONES_AVX2
void resampleBank(std::span<const double> x, const kernelTable& kernel, const phaseBank& bank,
                  double ratio, std::span<double> y, std::size_t begin, std::size_t end) {
  const auto length = static_cast<std::int64_t>(x.size());
  const auto width = static_cast<std::int64_t>(bank.width);
  std::int64_t phase = static_cast<std::int64_t>(begin) % bank.phases;
  std::int64_t base = static_cast<std::int64_t>(begin) / bank.phases * bank.step;
  for (std::size_t j = begin; j < end; ++j) {
    const std::int64_t start = base + bank.first[phase];
    if (start >= 0 && start + width <= length) {
      y[j] = dot(&bank.coef[static_cast<std::size_t>(phase) * bank.width], &x[start], bank.width);
    } else {
      y[j] = outputAt(x, kernel, static_cast<double>(j) / ratio);
    }
    if (++phase == bank.phases) {
      phase = 0;
      base += bank.step;
    }
  }
}

void resampleRange(std::span<const double> x, const kernelTable& kernel, const phaseBank* bank,
                   double ratio, std::span<double> y, std::size_t begin, std::size_t end) {
  if (bank) return resampleBank(x, kernel, *bank, ratio, y, begin, end);
  for (std::size_t j = begin; j < end; ++j)
    y[j] = outputAt(x, kernel, static_cast<double>(j) / ratio);
}

}  // namespace

struct resampler::tables {
  double ratio;
  kernelTable kernel;
  std::optional<phaseBank> bank;

  tables(std::int64_t fromHz, std::int64_t toHz)
      : ratio(static_cast<double>(toHz) / static_cast<double>(fromHz)),
        kernel(std::min(1.0, ratio)) {
    const std::int64_t common = std::gcd(fromHz, toHz);
    if (toHz / common <= maxPhases) bank.emplace(kernel, ratio, toHz / common, fromHz / common);
  }
};

resampler::resampler(std::int64_t fromHz, std::int64_t toHz)
    : fromHz_(fromHz),
      toHz_(toHz),
      tables_(fromHz == toHz ? nullptr : std::make_unique<tables>(fromHz, toHz)) {}

resampler::~resampler() = default;

std::vector<double> resampler::operator()(std::vector<double> x, unsigned workers,
                                          progressTo to) const {
  if (fromHz_ == toHz_) return x;
  const tables& t = *tables_;
  const auto outputLength =
      static_cast<std::size_t>(std::ceil(static_cast<double>(x.size()) * t.ratio));
  std::vector<double> y(outputLength);
  // Contiguous ranges of outputLength / workers + 1 samples, one thread each: every worker streams
  // through its own part of the input.
  // Each range goes in pieces, so that the progress moves while the workers stream.
  constexpr std::size_t pieceLength = 1 << 16;
  progressCounter counted(to, outputLength);
  runRanges(outputLength, outputLength / std::max(1u, workers) + 1,
            [&](std::size_t begin, std::size_t end) {
              for (std::size_t piece = begin; piece < end; piece += pieceLength) {
                const std::size_t pieceEnd = std::min(end, piece + pieceLength);
                resampleRange(x, t.kernel, t.bank ? &*t.bank : nullptr, t.ratio, y, piece,
                              pieceEnd);
                counted.advance(pieceEnd - piece);
              }
            });
  counted.finish();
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
