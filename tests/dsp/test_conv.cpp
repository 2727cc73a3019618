#include <gtest/gtest.h>

#include <random>

#include "dsp/conv.h"

namespace valix {

namespace {

std::vector<double> noise(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& s : v) s = u(rng);
  return v;
}

std::vector<double> direct(const std::vector<double>& x, const std::vector<double>& h) {
  std::vector<double> y(x.size() + h.size() - 1, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t k = 0; k < h.size(); ++k) y[i + k] += x[i] * h[k];
  return y;
}

struct convCase {
  const char* name;
  std::size_t inputLength;
  std::size_t kernelLength;
};

TEST(conv, matchesDirectSummation) {
  // Kernel 256 gives transform 1024 and blocks of 769; 257 gives 2048 and blocks of 1792.
  const convCase cases[] = {
      {"one-sample input", 1, 256},
      {"shorter than a block", 700, 256},
      {"exactly one block", 769, 256},
      {"a block and one", 770, 256},
      {"exactly two blocks (one transform)", 1538, 256},
      {"two blocks and one", 1539, 256},
      {"many blocks, odd count", 769 * 5 + 3, 256},
      {"larger transform", 5000, 257},
      {"kernel longer than input", 100, 3000},
      {"one-tap kernel", 4000, 1},
  };
  for (const auto& c : cases) {
    const auto x = noise(c.inputLength, 1);
    const auto h = noise(c.kernelLength, 2);
    const auto want = direct(x, h);
    const auto got = conv(x, h);
    ASSERT_EQ(got.size(), want.size()) << c.name;
    // Each output is a sum of up to len(h) products of values within ±1; the transform
    // rounds at about 1e-16 of the block's energy, far below 1e-10 here.
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_NEAR(got[i], want[i], 1e-10) << c.name << " at " << i;
  }
}

TEST(conv, emptyInputGivesKernelTailOfZeros) {
  const auto y = conv({}, std::vector<double>(10, 1.0));
  EXPECT_EQ(y, std::vector<double>(9, 0.0));
}

TEST(conv, oneTapKernelScales) {
  const auto x = noise(3000, 3);
  const auto y = conv(x, std::vector<double>{0.5});
  ASSERT_EQ(y.size(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], 0.5 * x[i], 1e-15);
}

}  // namespace

}  // namespace valix
