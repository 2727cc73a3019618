#include "dsp/conv2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "dsp/workers.h"

namespace valix {

// The transform here keeps real and imaginary parts in separate arrays (so that every loop runs
// over contiguous doubles) and never reorders its data: the forward transform leaves its spectrum
// in bit-reversed order and the inverse takes it back in that order, which suits a convolution,
// where spectra are only multiplied bin by bin. Radix-4 stages halve the passes over memory, and
// groups small enough for the caches finish all their stages before the next group starts.

namespace {

// Groups of at most this many points (64 KiB in split form) run their remaining stages at once.
constexpr std::size_t cachePoints = 4096;

// Twiddles of one radix-4 stage of span L: w^k, w^2k, w^3k for k < L/4, w = e^(−2πi/L).
struct stageTwiddles {
  std::vector<double> r1, i1, r2, i2, r3, i3;
};

struct splitSpectrum {
  std::vector<double> re, im;
  explicit splitSpectrum(std::size_t n) : re(n), im(n) {}
};

// One radix-4 step over a group of `span` points. Forward: two radix-2 decimation-in-frequency
// stages (spans L and L/2) in one pass. Inverse: its exact reverse without the 1/4 scale, two
// decimation-in-time stages with conjugate twiddles.
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
void radix4(double* __restrict re, double* __restrict im, std::size_t span, const stageTwiddles& t,
            bool inverse) {
  const std::size_t q = span / 4;
  double* __restrict r0 = re;
  double* __restrict r1 = re + q;
  double* __restrict r2 = re + 2 * q;
  double* __restrict r3 = re + 3 * q;
  double* __restrict i0 = im;
  double* __restrict i1 = im + q;
  double* __restrict i2 = im + 2 * q;
  double* __restrict i3 = im + 3 * q;
  const double* __restrict w1r = t.r1.data();
  const double* __restrict w1i = t.i1.data();
  const double* __restrict w2r = t.r2.data();
  const double* __restrict w2i = t.i2.data();
  const double* __restrict w3r = t.r3.data();
  const double* __restrict w3i = t.i3.data();
  if (!inverse) {
    for (std::size_t k = 0; k < q; ++k) {
      const double sr = r0[k] + r2[k], si = i0[k] + i2[k];  // a0 + a2
      const double dr = r0[k] - r2[k], di = i0[k] - i2[k];  // a0 − a2
      const double tr = r1[k] + r3[k], ti = i1[k] + i3[k];  // a1 + a3
      const double er = r1[k] - r3[k], ei = i1[k] - i3[k];  // a1 − a3
      r0[k] = sr + tr;
      i0[k] = si + ti;
      const double br = sr - tr, bi = si - ti;
      r1[k] = br * w2r[k] - bi * w2i[k];
      i1[k] = br * w2i[k] + bi * w2r[k];
      const double cr = dr + ei, ci = di - er;  // (a0 − a2) − i(a1 − a3)
      r2[k] = cr * w1r[k] - ci * w1i[k];
      i2[k] = cr * w1i[k] + ci * w1r[k];
      const double fr = dr - ei, fi = di + er;  // (a0 − a2) + i(a1 − a3)
      r3[k] = fr * w3r[k] - fi * w3i[k];
      i3[k] = fr * w3i[k] + fi * w3r[k];
    }
    return;
  }
  for (std::size_t k = 0; k < q; ++k) {
    const double ar = r0[k], ai = i0[k];
    const double br = r2[k] * w1r[k] + i2[k] * w1i[k], bi = i2[k] * w1r[k] - r2[k] * w1i[k];
    const double cr = r1[k] * w2r[k] + i1[k] * w2i[k], ci = i1[k] * w2r[k] - r1[k] * w2i[k];
    const double dr = r3[k] * w3r[k] + i3[k] * w3i[k], di = i3[k] * w3r[k] - r3[k] * w3i[k];
    const double sr = ar + cr, si = ai + ci;  // a + c
    const double mr = ar - cr, mi = ai - ci;  // a − c
    const double tr = br + dr, ti = bi + di;  // b + d
    const double er = br - dr, ei = bi - di;  // b − d
    r0[k] = sr + tr;
    i0[k] = si + ti;
    r2[k] = sr - tr;
    i2[k] = si - ti;
    r1[k] = mr - ei;  // (a − c) + i(b − d)
    i1[k] = mi + er;
    r3[k] = mr + ei;  // (a − c) − i(b − d)
    i3[k] = mi - er;
  }
}

// The radix-4 step of span 4, where every twiddle is 1, over `count` points: the forward
// transform's last step or the inverse's first. The forward one pairs points 0 and 2 first and
// leaves (0−2) ∓ i(1−3) at 2 and 3; the inverse pairs 0 and 1 first and leaves (0−1) ± i(2−3)
// at 1 and 3.
void unitRadix4(double* __restrict re, double* __restrict im, std::size_t count, bool inverse) {
  const std::size_t p = inverse ? 1 : 2;  // partner of point 0 in the first sums
  const std::size_t o = 3 - p;            // the remaining point besides 3
  const double sign = inverse ? 1 : -1;   // of the i in (0−p) + sign·i·(o−3), stored at p
  for (std::size_t g = 0; g < count; g += 4) {
    const double sr = re[g] + re[g + p], si = im[g] + im[g + p];
    const double dr = re[g] - re[g + p], di = im[g] - im[g + p];
    const double tr = re[g + o] + re[g + 3], ti = im[g + o] + im[g + 3];
    const double er = re[g + o] - re[g + 3], ei = im[g + o] - im[g + 3];
    re[g] = sr + tr;
    im[g] = si + ti;
    re[g + o] = sr - tr;
    im[g + o] = si - ti;
    re[g + p] = dr - sign * ei;
    im[g + p] = di + sign * er;
    re[g + 3] = dr + sign * ei;
    im[g + 3] = di - sign * er;
  }
}

// Radix-2 step of span 2 (twiddle 1), its own inverse: used once when log2 of the size is odd.
void butterflies2(double* __restrict re, double* __restrict im, std::size_t count) {
  for (std::size_t g = 0; g < count; g += 2) {
    const double ar = re[g], ai = im[g];
    re[g] = ar + re[g + 1];
    im[g] = ai + im[g + 1];
    re[g + 1] = ar - re[g + 1];
    im[g + 1] = ai - im[g + 1];
  }
}

// A power-of-two transform in split form, unscaled, spectrum in bit-reversed order.
class splitTransform {
 public:
  explicit splitTransform(std::size_t n) : n_(n) {
    // Radix-4 spans with twiddles: n, n/4, … down to 8. What remains is a twiddle-free step of
    // span 4, or of span 2 when log2(n) is odd.
    for (std::size_t span = n; span >= 8; span /= 4) {
      stageTwiddles t;
      const std::size_t q = span / 4;
      for (auto* v : {&t.r1, &t.i1, &t.r2, &t.i2, &t.r3, &t.i3}) v->resize(q);
      for (std::size_t k = 0; k < q; ++k) {
        const auto angle = [&](std::size_t p) {
          return static_cast<double>(p * k) * (-2 * std::numbers::pi) / static_cast<double>(span);
        };
        t.r1[k] = std::cos(angle(1));
        t.i1[k] = std::sin(angle(1));
        t.r2[k] = std::cos(angle(2));
        t.i2[k] = std::sin(angle(2));
        t.r3[k] = std::cos(angle(3));
        t.i3[k] = std::sin(angle(3));
      }
      stages_.push_back(std::move(t));
    }
  }

  void forward(splitSpectrum& x) const { forwardGroup(x.re.data(), x.im.data(), n_, 0); }
  void inverse(splitSpectrum& x) const { inverseGroup(x.re.data(), x.im.data(), n_, 0); }

 private:
  // One group of `span` points whose first radix-4 step uses stages_[level]. Large groups
  // recurse depth first; a group that fits the caches runs its steps one after another.
  void forwardGroup(double* re, double* im, std::size_t span, std::size_t level) const {
    if (span > cachePoints) {
      radix4(re, im, span, stages_[level], false);
      for (std::size_t g = 0; g < span; g += span / 4) forwardGroup(re + g, im + g, span / 4, level + 1);
      return;
    }
    std::size_t s = span;
    for (; s >= 8; s /= 4, ++level) {
      for (std::size_t g = 0; g < span; g += s) radix4(re + g, im + g, s, stages_[level], false);
    }
    if (s == 4) unitRadix4(re, im, span, false);
    if (s == 2) butterflies2(re, im, span);
  }

  void inverseGroup(double* re, double* im, std::size_t span, std::size_t level) const {
    if (span > cachePoints) {
      for (std::size_t g = 0; g < span; g += span / 4) inverseGroup(re + g, im + g, span / 4, level + 1);
      radix4(re, im, span, stages_[level], true);
      return;
    }
    std::size_t s = span, deepest = level;
    for (; s >= 8; s /= 4) ++deepest;
    if (s == 4) unitRadix4(re, im, span, true);
    if (s == 2) butterflies2(re, im, span);
    while (deepest > level) {
      --deepest;
      s *= 4;
      for (std::size_t g = 0; g < span; g += s) radix4(re + g, im + g, s, stages_[deepest], true);
    }
  }

  std::size_t n_;
  std::vector<stageTwiddles> stages_;
};

// Two consecutive input blocks in one transform: the first as real part, the second as
// imaginary part. Kernels are real, so the halves stay apart through the product.
void load(splitSpectrum& z, std::span<const double> x, std::size_t start, std::size_t blockLength) {
  const auto fill = [&](std::vector<double>& to, std::size_t from) {
    const std::size_t n = from < x.size() ? std::min(blockLength, x.size() - from) : 0;
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(std::min(from, x.size())), n, to.begin());
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(n), to.end(), 0.0);
  };
  fill(z.re, start);
  fill(z.im, start + blockLength);
}

// Overlap-add of both blocks' results (each up to the whole transform long) into y.
void addBlocks(std::span<double> y, const splitSpectrum& z, std::size_t start, std::size_t blockLength) {
  const auto add = [&](const std::vector<double>& from, std::size_t at) {
    if (at >= y.size()) return;
    const std::size_t n = std::min(from.size(), y.size() - at);
    for (std::size_t i = 0; i < n; ++i) y[at + i] += from[i];
  };
  add(z.re, start);
  add(z.im, start + blockLength);
}

// Bin by bin: (a, b) ← (a·h0 + b·h2, a·h1 + b·h3).
[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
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
  for (std::size_t m = 0; m < a.re.size(); ++m) {
    const double xr = ar[m], xi = ai[m], yr = br[m], yi = bi[m];
    ar[m] = xr * h0r[m] - xi * h0i[m] + yr * h2r[m] - yi * h2i[m];
    ai[m] = xr * h0i[m] + xi * h0r[m] + yr * h2i[m] + yi * h2r[m];
    br[m] = xr * h1r[m] - xi * h1i[m] + yr * h3r[m] - yi * h3i[m];
    bi[m] = xr * h1i[m] + xi * h1r[m] + yr * h3i[m] + yi * h3r[m];
  }
}

}  // namespace

void conv2x2Add(std::span<const double> x0, std::span<const double> x1,
                const std::array<std::span<const double>, 4>& h, std::span<double> y0,
                std::span<double> y1, unsigned workers) {
  std::size_t kernelLength = 1;
  for (const auto& k : h) kernelLength = std::max(kernelLength, k.size());
  // At least four times the longest kernel, as in conv: three quarters of every transform carry
  // new input.
  std::size_t m = 1024;
  while (m < 4 * kernelLength) m *= 2;
  const std::size_t blockLength = m - kernelLength + 1;

  const splitTransform transform(m);
  // Kernel spectra carry the inverse transform's 1/m, saving a pass per block.
  const double scale = 1.0 / static_cast<double>(m);
  std::array<splitSpectrum, 4> spectra{splitSpectrum(m), splitSpectrum(m), splitSpectrum(m), splitSpectrum(m)};
  for (std::size_t k = 0; k < 4; ++k) {
    std::ranges::transform(h[k], spectra[k].re.begin(), [scale](double v) { return v * scale; });
    transform.forward(spectra[k]);
  }

  // Block pair p writes [2pB, 2(p+1)B + kernel − 1): only neighbouring pairs overlap. All even
  // pairs run first, then all odd ones, so workers never write the same sample at once and
  // every sample receives its terms in the same order whatever the number of workers. Within a
  // phase each worker takes the next pair not yet taken, so that a worker slowed down by other
  // processes does not hold the others back.
  const std::size_t pairLength = 2 * blockLength;
  const std::size_t pairs = (std::max(x0.size(), x1.size()) + pairLength - 1) / pairLength;
  for (std::size_t parity = 0; parity < 2; ++parity) {
    const std::size_t count = (pairs + 1 - parity) / 2;
    std::atomic<std::size_t> next{0};
    splitWork(count, workers, [&](std::size_t, std::size_t) {
      splitSpectrum a(m), b(m);
      for (std::size_t j = next++; j < count; j = next++) {
        const std::size_t s = (2 * j + parity) * pairLength;
        load(a, x0, s, blockLength);
        load(b, x1, s, blockLength);
        transform.forward(a);
        transform.forward(b);
        mixSpectra(a, b, spectra);
        transform.inverse(a);
        transform.inverse(b);
        addBlocks(y0, a, s, blockLength);
        addBlocks(y1, b, s, blockLength);
      }
    });
  }
}

}  // namespace valix
