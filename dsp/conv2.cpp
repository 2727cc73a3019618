#include "dsp/conv2.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "dsp/cpuClones.h"
#include "dsp/fft.h"
#include "dsp/frameSource.h"
#include "dsp/largeBlocks.h"
#include "dsp/workers.h"

namespace valix {

namespace {

// Spectra in the split layout of fftPlan: real and imaginary parts apart, in floats, bins in the
// bit-reversed order the forward transform leaves them in (a convolution only multiplies them
// bin by bin). Single precision keeps each output sample within about 1e-7 of its block's
// largest values, below the 24-bit output's step, at twice the values per vector instruction.
// A view of n values each into a convolution's one store of spectra.
struct splitSpectrum {
  std::span<float> re, im;
};

// Every spectrum of one convolution, the kernels' and each worker's two, in one array made once:
// a long convolution's spectra are megabytes, touched at every block, so they take one set of
// huge pages instead of being allocated afresh by every worker in every phase.
class spectraStore {
 public:
  spectraStore(std::size_t count, std::size_t n) : n_(n), values_(2 * count * n) {}
  // Spectrum i, its contents left as they come.
  splitSpectrum operator[](std::size_t i) {
    float* at = values_.data() + 2 * i * n_;
    return {{at, n_}, {at + n_, n_}};
  }

 private:
  std::size_t n_;
  std::vector<float, uninitialised<float>> values_;
};

// y[i] += from[i] for i < n.
VALIX_CLONES_AVX2_AVX512
void accumulate(float* __restrict y, const float* __restrict from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) y[i] += from[i];
}

// Two consecutive blocks of the input from `start` in one transform each: the first as real
// part, the second as imaginary part (kernels are real, so the halves stay apart through the
// product), read straight into the transforms' arrays. Summed: the channels' sum into a, b then
// holding the right channel; else the left channel into a, the right into b.
void load(const splitSpectrum& a, const splitSpectrum& b, const frameSource& x, std::size_t start,
          std::size_t blockLength, bool summed) {
  for (std::size_t half = 0; half < 2; ++half) {
    const std::span<float> toA = half == 0 ? a.re : a.im;
    const std::span<float> toB = half == 0 ? b.re : b.im;
    x.read(start + half * blockLength, blockLength, toA.data(), toB.data());
    if (summed) accumulate(toA.data(), toB.data(), blockLength);
    std::fill(toA.begin() + static_cast<std::ptrdiff_t>(blockLength), toA.end(), 0.0f);
    std::fill(toB.begin() + static_cast<std::ptrdiff_t>(blockLength), toB.end(), 0.0f);
  }
}

// Overlap-add of both blocks' results (each up to the whole transform long) into y. Samples in
// [fresh, freshEnd) hold nothing yet and are written instead of added to; the second block's
// fresh part starts where the first block's result ends, since it overlaps that result.
void addBlocks(std::span<float> y, const splitSpectrum& z, std::size_t start,
               std::size_t blockLength, std::size_t fresh, std::size_t freshEnd) {
  const auto add = [&](std::span<const float> from, std::size_t at, std::size_t lo) {
    if (at >= y.size()) return;
    const std::size_t end = std::min(y.size(), at + from.size());
    const std::size_t a = std::clamp(lo, at, end), b = std::clamp(freshEnd, a, end);
    accumulate(y.data() + at, from.data(), a - at);
    std::copy(from.data() + (a - at), from.data() + (b - at), y.data() + a);
    accumulate(y.data() + b, from.data() + (b - at), end - b);
  };
  add(z.re, start, fresh);
  add(z.im, start + blockLength, std::max(fresh, start + z.re.size()));
}

// Bin by bin: (a, b) ← (a·h0 + b·h2, a·h1 + b·h3).
VALIX_CLONES_AVX2_AVX512
void mixSpectra(const splitSpectrum& a, const splitSpectrum& b,
                const std::array<const splitSpectrum*, 4>& h) {
  float* __restrict ar = a.re.data();
  float* __restrict ai = a.im.data();
  float* __restrict br = b.re.data();
  float* __restrict bi = b.im.data();
  const float* __restrict h0r = h[0]->re.data();
  const float* __restrict h0i = h[0]->im.data();
  const float* __restrict h1r = h[1]->re.data();
  const float* __restrict h1i = h[1]->im.data();
  const float* __restrict h2r = h[2]->re.data();
  const float* __restrict h2i = h[2]->im.data();
  const float* __restrict h3r = h[3]->re.data();
  const float* __restrict h3i = h[3]->im.data();
  // The pointers come from separate vectors; without ivdep GCC would not vectorise.
#pragma GCC ivdep
  for (std::size_t m = 0; m < a.re.size(); ++m) {
    const float xr = ar[m], xi = ai[m], yr = br[m], yi = bi[m];
    ar[m] = xr * h0r[m] - xi * h0i[m] + yr * h2r[m] - yi * h2i[m];
    ai[m] = xr * h0i[m] + xi * h0r[m] + yr * h2i[m] + yi * h2r[m];
    br[m] = xr * h1r[m] - xi * h1i[m] + yr * h3r[m] - yi * h3i[m];
    bi[m] = xr * h1i[m] + xi * h1r[m] + yr * h3i[m] + yi * h3r[m];
  }
}

// Bin by bin: (a, b) ← (a·h0, a·h1), one input spectrum through two kernels.
VALIX_CLONES_AVX2_AVX512
void spreadSpectrum(const splitSpectrum& a, const splitSpectrum& b, const splitSpectrum& h0,
                    const splitSpectrum& h1) {
  float* __restrict ar = a.re.data();
  float* __restrict ai = a.im.data();
  float* __restrict br = b.re.data();
  float* __restrict bi = b.im.data();
  const float* __restrict h0r = h0.re.data();
  const float* __restrict h0i = h0.im.data();
  const float* __restrict h1r = h1.re.data();
  const float* __restrict h1i = h1.im.data();
#pragma GCC ivdep
  for (std::size_t m = 0; m < a.re.size(); ++m) {
    const float xr = ar[m], xi = ai[m];
    ar[m] = xr * h0r[m] - xi * h0i[m];
    ai[m] = xr * h0i[m] + xi * h0r[m];
    br[m] = xr * h1r[m] - xi * h1i[m];
    bi[m] = xr * h1i[m] + xi * h1r[m];
  }
}

// The forms below: the two inputs apart through the 2×2 kernels, added to the outputs or written
// over them (every sample of y0 and y1 then receives its first term instead of being added to,
// so the outputs need no clearing beforehand); or their sum through h[0] and h[1], added.
enum class convForm { add, write, sumAdd };

void convolve(const frameSource& x, const std::array<std::span<const double>, 4>& h,
              std::span<float> y0, std::span<float> y1, unsigned workers, progressTo to,
              convForm form) {
  const bool overwrite = form == convForm::write;
  const bool summed = form == convForm::sumAdd;
  std::size_t kernelLength = 1;
  for (const auto& k : h) kernelLength = std::max(kernelLength, k.size());
  // At least four times the longest kernel, as in conv: three quarters of every transform carry
  // new input.
  std::size_t m = 1024;
  while (m < 4 * kernelLength) m *= 2;
  const std::size_t blockLength = m - kernelLength + 1;

  const fftPlan transform(m, fastestFFTPath(), fftLayouts::split);
  // Kernel spectra carry the inverse transform's 1/m, saving a pass per block. A kernel handed
  // over twice (the same samples, as the reverberation's mono tail gives both inputs) is
  // transformed once; the distinct ones are spread over the workers.
  const double scale = 1.0 / static_cast<double>(m);
  std::size_t distinct = 0;
  std::array<std::size_t, 4> spectrumOf{};
  std::array<std::size_t, 4> firstUse{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto same = [&](std::size_t j) {
      return h[j].data() == h[k].data() && h[j].size() == h[k].size();
    };
    std::size_t j = 0;
    while (j < k && !same(j)) ++j;
    if (j == k) {
      spectrumOf[k] = distinct;
      firstUse[distinct++] = k;
    } else {
      spectrumOf[k] = spectrumOf[j];
    }
  }
  // Block pair p writes [2pB, 2(p+1)B + kernel − 1): only neighbouring pairs overlap.
  const std::size_t pairLength = 2 * blockLength;
  const std::size_t pairs = (x.frames() + pairLength - 1) / pairLength;
  // The kernels' spectra first, then two for each thread of the busier phase.
  const std::size_t threads = std::min<std::size_t>(std::max(1u, workers), (pairs + 1) / 2);
  spectraStore store(distinct + 2 * threads, m);
  std::vector<splitSpectrum> kernels;
  for (std::size_t d = 0; d < distinct; ++d) kernels.push_back(store[d]);
  shareWork(distinct, workers, [&](std::size_t d, unsigned) {
    const splitSpectrum& z = kernels[d];
    const auto end = std::ranges::transform(h[firstUse[d]], z.re.begin(), [scale](double v) {
                       return static_cast<float>(v * scale);
                     }).out;
    std::fill(end, z.re.end(), 0.0f);
    std::ranges::fill(z.im, 0.0f);
    transform.forwardSplit(z.re.data(), z.im.data());
  });
  std::array<const splitSpectrum*, 4> spectra{};
  for (std::size_t k = 0; k < 4; ++k) spectra[k] = &kernels[spectrumOf[k]];

  // All even pairs run first, then all odd ones, so workers never write the same sample at once and
  // every sample receives its terms in the same order whatever the number of workers. Within a
  // phase each worker takes the next pair not yet taken, so that a worker slowed down by other
  // processes does not hold the others back.
  constexpr std::size_t none = 0, open = static_cast<std::size_t>(-1);
  if (overwrite && pairs == 0) {
    // No input: the whole result is the kernels' silent tail.
    std::ranges::fill(y0, 0.0f);
    std::ranges::fill(y1, 0.0f);
  }
  progressCounter counted(to, pairs);
  for (std::size_t parity = 0; parity < 2; ++parity) {
    const std::size_t count = (pairs + 1 - parity) / 2;
    std::atomic<std::size_t> next{0}, slots{0};
    splitWork(count, workers, [&](std::size_t, std::size_t) {
      // splitWork runs this once per thread: each takes its own pair of spectra.
      const std::size_t slot = slots++;
      const splitSpectrum a = store[distinct + 2 * slot], b = store[distinct + 2 * slot + 1];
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
        load(a, b, x, s, blockLength, summed);
        if (summed) {
          transform.forwardSplit(a.re.data(), a.im.data());
          spreadSpectrum(a, b, *spectra[0], *spectra[1]);
        } else {
          transform.forwardSplit(a.re.data(), a.im.data());
          transform.forwardSplit(b.re.data(), b.im.data());
          mixSpectra(a, b, spectra);
        }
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
  convolve(spanSource(x0, x1), h, y0, y1, workers, to, convForm::add);
}

void conv2x2(std::span<const float> x0, std::span<const float> x1,
             const std::array<std::span<const double>, 4>& h, std::span<float> y0,
             std::span<float> y1, unsigned workers, progressTo to) {
  conv2x2(spanSource(x0, x1), h, y0, y1, workers, to);
}

void conv2x2(const frameSource& x, const std::array<std::span<const double>, 4>& h,
             std::span<float> y0, std::span<float> y1, unsigned workers, progressTo to) {
  convolve(x, h, y0, y1, workers, to, convForm::write);
}

void convSumAdd(std::span<const float> x0, std::span<const float> x1,
                const std::array<std::span<const double>, 2>& h, std::span<float> y0,
                std::span<float> y1, unsigned workers, progressTo to) {
  convSumAdd(spanSource(x0, x1), h, y0, y1, workers, to);
}

void convSumAdd(const frameSource& x, const std::array<std::span<const double>, 2>& h,
                std::span<float> y0, std::span<float> y1, unsigned workers, progressTo to) {
  convolve(x, {h[0], h[1], h[0], h[1]}, y0, y1, workers, to, convForm::sumAdd);
}

}  // namespace valix
