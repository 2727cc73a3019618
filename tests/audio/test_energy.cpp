#include "audio/energy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace valix {

namespace {

TEST(energy, sumsTheSquaresOfEverySampleWhateverTheLength) {
  // Lengths around the eight running sums: the samples past the last whole group count too.
  for (const std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
    std::vector<float> x(n);
    double want = 0;
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(i % 3 == 0 ? -0.5 * static_cast<double>(i + 1) : 0.25);
      want += static_cast<double>(x[i]) * x[i];
    }
    // Squares of multiples of 1/4: every partial sum is exact, whatever the order of addition.
    EXPECT_EQ(energy(x), want) << n << " samples";
  }
}

TEST(energy, overARangeStopsAtTheEndOfTheSamples) {
  const std::vector<float> x{1, 2, 3, 4, 5};
  EXPECT_EQ(energy(x, 1, 3), 4.0 + 9.0);
  EXPECT_EQ(energy(x, 3, 100), 16.0 + 25.0);
  EXPECT_EQ(energy(x, 7, 9), 0.0);
}

TEST(energy, widensBeforeSquaring) {
  // 2^70 squared overflows 32-bit floats but not doubles.
  const std::vector<float> x{0x1p70f, -0x1p70f};
  EXPECT_EQ(energy(x), 0x1p141);
}

}  // namespace

}  // namespace valix
