#include "dsp/conv2.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "dsp/cpuClones.h"
#include "dsp/fft.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Spectra in the split layout of fftPlan: real and imaginary parts apart, bins in the bit-reversed
// order the forward transform leaves them in (a convolution only multiplies them bin by bin).
struct splitSpectrum {
  std::vector<double> re, im;
  explicit splitSpectrum(std::size_t n) : re(n), im(n) {}
};

// Two consecutive input blocks in one transform: the first as real part, the second as
// imaginary part. Kernels are real, so the halves stay apart through the product.
void load(splitSpectrum& z, std::span<const float> x, std::size_t start, std::size_t blockLength) {
  const auto fill = [&](std::vector<double>& to, std::size_t from) {
    const std::size_t n = from < x.size() ? std::min(blockLength, x.size() - from) : 0;
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(std::min(from, x.size())), n, to.begin());
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(n), to.end(), 0.0);
  };
  fill(z.re, start);
  fill(z.im, start + blockLength);
}

// Overlap-add of both blocks' results (each up to the whole transform long) into y. Samples in
// [fresh, freshEnd) hold nothing yet and are written instead of added to; the second block's
// fresh part starts where the first block's result ends, since it overlaps that result.
void addBlocks(std::span<float> y, const splitSpectrum& z, std::size_t start,
               std::size_t blockLength, std::size_t fresh, std::size_t freshEnd) {
  const auto add = [&](const std::vector<double>& from, std::size_t at, std::size_t lo) {
    if (at >= y.size()) return;
    const std::size_t end = std::min(y.size(), at + from.size());
    const std::size_t a = std::clamp(lo, at, end), b = std::clamp(freshEnd, a, end);
    for (std::size_t i = at; i < a; ++i) y[i] = static_cast<float>(y[i] + from[i - at]);
    for (std::size_t i = a; i < b; ++i) y[i] = static_cast<float>(from[i - at]);
    for (std::size_t i = b; i < end; ++i) y[i] = static_cast<float>(y[i] + from[i - at]);
  };
  add(z.re, start, fresh);
  add(z.im, start + blockLength, std::max(fresh, start + z.re.size()));
}

// Bin by bin: (a, b) ← (a·h0 + b·h2, a·h1 + b·h3).
VALIX_CLONES_AVX2_AVX512
void mixSpectra(splitSpectrum& a, splitSpectrum& b, const std::array<splitSpectrum, 4>& h) {
  double* __restrict ar = a.re.data();
  double* __restrict ai = a.im.data();
  double* __restrict br = b.re.data();
  double* __restrict bi = b.im.data();
  const double* __restrict h0r = h[0].re.data();
  const double* __restrict h0i = h[0].im.data();
  const double* __restrict h1r = h[1].re.data();
  const double* __restrict h1i = h[1].im.data();
  const double* __restrict h2r = h[2].re.data();
  const double* __restrict h2i = h[2].im.data();
  const double* __restrict h3r = h[3].re.data();
  const double* __restrict h3i = h[3].im.data();
  // The pointers come from separate vectors; without ivdep GCC would not vectorise.
#pragma GCC ivdep
  for (std::size_t m = 0; m < a.re.size(); ++m) {
    const double xr = ar[m], xi = ai[m], yr = br[m], yi = bi[m];
    ar[m] = xr * h0r[m] - xi * h0i[m] + yr * h2r[m] - yi * h2i[m];
    ai[m] = xr * h0i[m] + xi * h0r[m] + yr * h2i[m] + yi * h2r[m];
    br[m] = xr * h1r[m] - xi * h1i[m] + yr * h3r[m] - yi * h3i[m];
    bi[m] = xr * h1i[m] + xi * h1r[m] + yr * h3i[m] + yi * h3r[m];
  }
}

// Both forms below: with `overwrite`, every sample of y0 and y1 is written by its first term
// instead of being added to, so the outputs need no clearing beforehand.
void convolve(std::span<const float> x0, std::span<const float> x1,
              const std::array<std::span<const double>, 4>& h, std::span<float> y0,
              std::span<float> y1, unsigned workers, progressTo to, bool overwrite) {
  std::size_t kernelLength = 1;
  for (const auto& k : h) kernelLength = std::max(kernelLength, k.size());
  // At least four times the longest kernel, as in conv: three quarters of every transform carry
  // new input.
  std::size_t m = 1024;
  while (m < 4 * kernelLength) m *= 2;
  const std::size_t blockLength = m - kernelLength + 1;

  const fftPlan transform(m);
  // Kernel spectra carry the inverse transform's 1/m, saving a pass per block.
  const double scale = 1.0 / static_cast<double>(m);
  std::array<splitSpectrum, 4> spectra{splitSpectrum(m), splitSpectrum(m), splitSpectrum(m),
                                       splitSpectrum(m)};
  for (std::size_t k = 0; k < 4; ++k) {
    std::ranges::transform(h[k], spectra[k].re.begin(), [scale](double v) { return v * scale; });
    transform.forwardSplit(spectra[k].re.data(), spectra[k].im.data());
  }

  // Block pair p writes [2pB, 2(p+1)B + kernel − 1): only neighbouring pairs overlap. All even
  // pairs run first, then all odd ones, so workers never write the same sample at once and
  // every sample receives its terms in the same order whatever the number of workers. Within a
  // phase each worker takes the next pair not yet taken, so that a worker slowed down by other
  // processes does not hold the others back.
  const std::size_t pairLength = 2 * blockLength;
  const std::size_t pairs = (std::max(x0.size(), x1.size()) + pairLength - 1) / pairLength;
  constexpr std::size_t none = 0, open = static_cast<std::size_t>(-1);
  if (overwrite && pairs == 0) {
    // No input: the whole result is the kernels' silent tail.
    std::ranges::fill(y0, 0.0f);
    std::ranges::fill(y1, 0.0f);
  }
  progressCounter counted(to, pairs);
  for (std::size_t parity = 0; parity < 2; ++parity) {
    const std::size_t count = (pairs + 1 - parity) / 2;
    std::atomic<std::size_t> next{0};
    splitWork(count, workers, [&](std::size_t, std::size_t) {
      splitSpectrum a(m), b(m);
      for (std::size_t j = next++; j < count; j = next++) {
        const std::size_t p = 2 * j + parity;
        const std::size_t s = p * pairLength;
        // What no earlier pair has written: an even pair finds everything empty; an odd one
        // finds its even neighbours' results before s + kernel − 1 and from the next pair on.
        std::size_t fresh = none, freshEnd = none;
        if (overwrite) {
          fresh = parity == 0 ? s : s + kernelLength - 1;
          freshEnd = parity == 0 || p + 1 == pairs ? open : s + pairLength;
        }
        load(a, x0, s, blockLength);
        load(b, x1, s, blockLength);
        transform.forwardSplit(a.re.data(), a.im.data());
        transform.forwardSplit(b.re.data(), b.im.data());
        mixSpectra(a, b, spectra);
        transform.inverseSplit(a.re.data(), a.im.data());
        transform.inverseSplit(b.re.data(), b.im.data());
        addBlocks(y0, a, s, blockLength, fresh, freshEnd);
        addBlocks(y1, b, s, blockLength, fresh, freshEnd);
        counted.advance();
      }
    });
  }
  counted.finish();
}

}  // namespace

void conv2x2Add(std::span<const float> x0, std::span<const float> x1,
                const std::array<std::span<const double>, 4>& h, std::span<float> y0,
                std::span<float> y1, unsigned workers, progressTo to) {
  convolve(x0, x1, h, y0, y1, workers, to, false);
}

void conv2x2(std::span<const float> x0, std::span<const float> x1,
             const std::array<std::span<const double>, 4>& h, std::span<float> y0,
             std::span<float> y1, unsigned workers, progressTo to) {
  convolve(x0, x1, h, y0, y1, workers, to, true);
}

}  // namespace valix
