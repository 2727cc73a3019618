#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/fft.h"
#include "tests/dsp/naiveDFT.h"
#include "tests/noise.h"

namespace valix {

namespace {

using cd = std::complex<double>;

std::vector<cd> noiseComplex(std::size_t n, std::uint64_t seed) {
  const auto re = noise(n, seed), im = noise(n, seed + 1);
  std::vector<cd> x(n);
  for (std::size_t k = 0; k < n; ++k) x[k] = {re[k], im[k]};
  return x;
}

std::size_t bitReversed(std::size_t i, std::size_t n) {
  std::size_t r = 0;
  for (std::size_t bit = 1; bit < n; bit <<= 1, i >>= 1) r = (r << 1) | (i & 1);
  return r;
}

double largest(const std::vector<cd>& x) {
  double m = 0;
  for (const auto& v : x) m = std::max(m, std::abs(v));
  return m;
}

// Sizes with an even and an odd power of two, below and above the groups that finish in cache
// (4096 points in the split layout, 2048 in the natural one). Only powers of two are supported.
const std::size_t sizes[] = {1, 2, 4, 8, 32, 512, 2048, 8192, 32768};

// The input as the split layout takes it, rounded to floats.
void toSplit(const std::vector<cd>& x, std::vector<float>& re, std::vector<float>& im) {
  re.resize(x.size());
  im.resize(x.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    re[k] = static_cast<float>(x[k].real()), im[k] = static_cast<float>(x[k].imag());
}

// Both layouts against the naive DFT: the natural one in order, the split one in bit-reversed
// order. log2(n) rounding levels on values of size about √n; the naive sum is itself good only
// to about n·1e-16, so 1e-13 of the largest bin is a generous bound for the natural layout in
// doubles. The split layout works in floats (half a step: 6e-8) from inputs rounded to floats:
// up to 13 levels here, at most 1.7e-7 of the largest bin on every path; 1e-6 leaves room and
// still catches a wrong twiddle or a misplaced bin, which are off by the size of a bin.
TEST(fftPlan, bothLayoutsMatchTheNaiveDFT) {
  for (std::size_t n : sizes) {
    if (n > 8192) continue;  // the naive DFT is quadratic
    const auto x = noiseComplex(n, n);
    const auto want = naiveDFT(x);
    const double tolerance = 1e-13 * std::max(1.0, largest(want));
    const double splitTolerance = 1e-6 * std::max(1.0, largest(want));
    const fftPlan plan(n);
    auto natural = x;
    plan.forward(natural);
    std::vector<float> re, im;
    toSplit(x, re, im);
    plan.forwardSplit(re.data(), im.data());
    for (std::size_t m = 0; m < n; ++m) {
      EXPECT_NEAR(std::abs(natural[m] - want[m]), 0, tolerance) << "natural n=" << n << " m=" << m;
      const cd split{re[bitReversed(m, n)], im[bitReversed(m, n)]};
      EXPECT_NEAR(std::abs(split - want[m]), 0, splitTolerance) << "split n=" << n << " m=" << m;
    }
  }
}

// The free function and the plan's natural transform are one algorithm, bit for bit; the inverses
// of both layouts give the signal back (the split one n times larger).
TEST(fftPlan, naturalMatchesFftAndBothLayoutsRoundTrip) {
  for (std::size_t n : sizes) {
    const auto x = noiseComplex(n, 100 + n);
    const fftPlan plan(n);
    auto viaPlan = x, viaFree = x;
    plan.forward(viaPlan);
    fft(viaFree, twiddles(n));
    EXPECT_TRUE(viaPlan == viaFree) << n;

    plan.inverse(viaPlan);
    std::vector<float> re, im;
    toSplit(x, re, im);
    const std::vector<float> re0 = re, im0 = im;
    plan.forwardSplit(re.data(), im.data());
    plan.inverseSplit(re.data(), im.data());
    const double scale = static_cast<double>(n);
    double worstNatural = 0, worstSplit = 0;
    for (std::size_t k = 0; k < n; ++k) {
      worstNatural = std::max(worstNatural, std::abs(viaPlan[k] - x[k]));
      worstSplit = std::max(worstSplit, std::abs(cd(re[k], im[k]) / scale - cd(re0[k], im0[k])));
    }
    // Two transforms' rounding on unit-sized samples: in doubles, and in floats for the split
    // layout (6.3e-7 at 8192 points; 4e-6 still catches any misplaced value).
    EXPECT_LT(worstNatural, 1e-13) << n;
    EXPECT_LT(worstSplit, 4e-6) << n;
  }
}

// The generic natural transform is the textbook one bit for bit: input points swapped to their
// bit-reversed places one pair at a time, then every radix-2 butterfly with the same operations.
// Its reordering by tiles and its stages by cache blocks only change the order of the work.
TEST(fftPlan, genericNaturalIsTheTextbookTransformBitForBit) {
  for (std::size_t n : sizes) {
    const auto x = noiseComplex(n, 300 + n);
    const std::vector<cd> w = twiddles(n);
    std::vector<cd> expected(n);
    for (std::size_t k = 0; k < n; ++k) expected[bitReversed(k, n)] = x[k];
    for (std::size_t span = 2; span <= n; span *= 2)
      for (std::size_t g = 0; g < n; g += span)
        for (std::size_t k = 0; k < span / 2; ++k) {
          const cd t = w[k * (n / span)], u = expected[g + k], b = expected[g + k + span / 2];
          const cd v{b.real() * t.real() - b.imag() * t.imag(),
                     b.real() * t.imag() + t.real() * b.imag()};
          expected[g + k] = {u.real() + v.real(), u.imag() + v.imag()};
          expected[g + k + span / 2] = {u.real() - v.real(), u.imag() - v.imag()};
        }
    auto got = x;
    fftPlan(n, fftPath::generic).forward(got);
    std::size_t differing = 0;
    for (std::size_t m = 0; m < n; ++m)
      differing += got[m].real() != expected[m].real() || got[m].imag() != expected[m].imag();
    EXPECT_EQ(differing, 0u) << "n=" << n;
  }
}

// Every instruction-set path this processor runs gives the generic path's results. Not bit for
// bit: the wider paths fuse multiply-adds, which rounds once instead of twice; the tolerance is
// a few rounding steps of each layout's precision (doubles, floats for the split one).
TEST(fftPlan, everyPathAgreesWithTheGenericOne) {
  const fftPath wide[] = {fftPath::avx2, fftPath::avx512};
  int tried = 0;
  for (fftPath path : wide) {
    if (!runs(path)) continue;
    ++tried;
    for (std::size_t n : sizes) {
      const auto x = noiseComplex(n, 200 + n);
      const fftPlan generic(n, fftPath::generic), fast(n, path);
      auto a = x, b = x;
      generic.forward(a);
      fast.forward(b);
      std::vector<float> ar, ai;
      toSplit(x, ar, ai);
      std::vector<float> br = ar, bi = ai;
      generic.forwardSplit(ar.data(), ai.data());
      fast.forwardSplit(br.data(), bi.data());
      const double tolerance = 1e-14 * std::max(1.0, largest(a));
      const double splitTolerance = 1e-6 * std::max(1.0, largest(a));
      for (std::size_t m = 0; m < n; ++m) {
        ASSERT_NEAR(std::abs(a[m] - b[m]), 0, tolerance) << "natural n=" << n << " m=" << m;
        ASSERT_NEAR(std::abs(cd(ar[m], ai[m]) - cd(br[m], bi[m])), 0, splitTolerance)
            << "split n=" << n << " m=" << m;
      }
      generic.inverseSplit(ar.data(), ai.data());
      fast.inverseSplit(br.data(), bi.data());
      for (std::size_t k = 0; k < n; ++k)
        ASSERT_NEAR(std::abs(cd(ar[k], ai[k]) - cd(br[k], bi[k])), 0,
                    splitTolerance * static_cast<double>(n))
            << "split inverse n=" << n << " k=" << k;
    }
  }
  if (tried == 0) GTEST_SKIP() << "this processor runs only the generic path";
}

}  // namespace

}  // namespace valix
