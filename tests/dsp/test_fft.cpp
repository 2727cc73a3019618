#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "dsp/fft.h"
#include "tests/dsp/naiveDFT.h"

namespace valix {

namespace {

using cd = std::complex<double>;

TEST(fft, matchesNaiveDFTAcrossSizes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  // Sizes below, at and above the cache block of the transform.
  for (std::size_t n : {1u, 2u, 4u, 8u, 64u, 1024u, 2048u, 4096u}) {
    std::vector<cd> x(n);
    for (auto& v : x) v = {u(rng), u(rng)};
    auto want = naiveDFT(x);
    auto got = x;
    fft(got, twiddles(n));
    // Rounding of log2(n) butterfly levels on values of size about sqrt(n); the naive
    // sum of n terms is itself only good to about n·1e-16.
    const double tolerance = 1e-12 * static_cast<double>(n);
    for (std::size_t m = 0; m < n; ++m) {
      EXPECT_NEAR(got[m].real(), want[m].real(), tolerance) << "n=" << n << " m=" << m;
      EXPECT_NEAR(got[m].imag(), want[m].imag(), tolerance) << "n=" << n << " m=" << m;
    }
  }
}

TEST(fft, smallestSizesAreExact) {
  std::vector<cd> one{{3, -2}};
  fft(one, twiddles(1));
  EXPECT_EQ(one[0], cd(3, -2));
  std::vector<cd> two{{1.5, 0}, {0.25, 1}};
  fft(two, twiddles(2));
  EXPECT_EQ(two[0], cd(1.75, 1));
  EXPECT_EQ(two[1], cd(1.25, -1));
}

TEST(fft, twiddleTableHoldsNegativeExponentials) {
  const auto t = twiddles(8);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0], cd(1, 0));
  EXPECT_NEAR(t[2].real(), 0, 1e-16);
  EXPECT_DOUBLE_EQ(t[2].imag(), -1);
  EXPECT_DOUBLE_EQ(t[1].real(), std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(t[1].imag(), -std::sqrt(0.5));
}

}  // namespace

}  // namespace valix
