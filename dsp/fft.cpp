#include "dsp/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace valix {

namespace {

// Stages whose span fits in this many points run block by block, so that a block stays in
// the first-level caches for all of them (2048 points = 32 KiB).
constexpr std::size_t cacheBlockPoints = 2048;

// One butterfly stage of span `span` over `count` points at `d` (interleaved re, im);
// twiddle k of the stage is table entry k·stride.
[[gnu::target_clones("arch=x86-64-v3", "default")]]
void stage(double* d, std::size_t count, std::size_t span, const double* table,
           std::size_t stride) {
  const std::size_t half = span / 2;
  for (std::size_t g = 0; g < count; g += span) {
    double* a = d + 2 * g;
    double* b = a + 2 * half;
    for (std::size_t k = 0; k < half; ++k) {
      const double wr = table[2 * k * stride];
      const double wi = table[2 * k * stride + 1];
      const double vr = b[2 * k] * wr - b[2 * k + 1] * wi;
      const double vi = b[2 * k] * wi + wr * b[2 * k + 1];
      const double ur = a[2 * k];
      const double ui = a[2 * k + 1];
      a[2 * k] = ur + vr;
      a[2 * k + 1] = ui + vi;
      b[2 * k] = ur - vr;
      b[2 * k + 1] = ui - vi;
    }
  }
}

// The first stage: every twiddle is 1, so the butterflies are plain sums and differences.
void firstStage(double* d, std::size_t count) {
  for (std::size_t g = 0; g < 2 * count; g += 4) {
    const double ur = d[g], ui = d[g + 1], vr = d[g + 2], vi = d[g + 3];
    d[g] = ur + vr;
    d[g + 1] = ui + vi;
    d[g + 2] = ur - vr;
    d[g + 3] = ui - vi;
  }
}

}  // namespace

std::vector<std::complex<double>> twiddles(std::size_t n) {
  std::vector<std::complex<double>> table(n / 2);
  for (std::size_t k = 0; k < table.size(); ++k) {
    const double angle = static_cast<double>(k) * (-2 * std::numbers::pi) / static_cast<double>(n);
    table[k] = {std::cos(angle), std::sin(angle)};
  }
  return table;
}

void fft(std::span<std::complex<double>> data, std::span<const std::complex<double>> table) {
  const std::size_t n = data.size();
  if (n < 2) return;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  double* d = reinterpret_cast<double*>(data.data());
  const double* w = reinterpret_cast<const double*>(table.data());
  const std::size_t block = std::min(n, cacheBlockPoints);
  for (std::size_t start = 0; start < n; start += block) {
    firstStage(d + 2 * start, block);
    for (std::size_t span = 4; span <= block; span <<= 1) stage(d + 2 * start, block, span, w, n / span);
  }
  for (std::size_t span = 2 * block; span <= n; span <<= 1) stage(d, n, span, w, n / span);
}

}  // namespace valix
