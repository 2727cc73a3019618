#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "dsp/realFFT.h"

namespace valix {

namespace {

// The half-size transform must agree with the full complex transform of the same real signal
// within rounding: log2(n) butterfly stages of relative error ~1e-16 on values of size √n·rms,
// so 1e-12 of the spectrum's largest magnitude is a generous bound.
TEST(RealFFT, MatchesTheComplexTransform) {
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(-1, 1);
  for (std::size_t n : {4u, 8u, 64u, 4096u, 32768u}) {
    realFFT t = newRealFFT(n);
    // Twice through the same buffers: nothing of the first transform may leak into the second.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::complex<double>> full(n);
      const std::span<double> x = samples(t);
      ASSERT_EQ(x.size(), n);
      for (std::size_t k = 0; k < n; ++k) {
        x[k] = u(gen) + (k == n / 3 ? 5.0 : 0.0);
        full[k] = x[k];
      }
      transform(t);
      fft(full, twiddles(n));
      double largest = 0;
      for (const auto& v : full) largest = std::max(largest, std::abs(v));
      double worst = 0;
      for (std::size_t k = 0; k <= n / 2; ++k)
        worst = std::max(worst, std::abs(bin(t, k) - full[k]));
      EXPECT_LT(worst, 1e-12 * largest) << n;
    }
  }
}

}  // namespace

}  // namespace valix
