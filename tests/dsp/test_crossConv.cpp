/*
 * Checks that crossConv, given a left and a right input and four responses, returns for each ear
 * the sum of two plain convolutions. Seeded noise makes inputs and responses repeatable, and sum
 * pads with zeros so that convolutions of unequal length still add.
 */
#include <gtest/gtest.h>

#include <random>

#include "dsp/conv.h"
#include "dsp/crossConv.h"

namespace {

std::vector<double> noise(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& s : v) s = u(rng);
  return v;
}

// Takes a by value so it can grow it; the result has the longer of the two lengths, with b added
// onto a's first samples.
std::vector<double> sum(std::vector<double> a, const std::vector<double>& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0.0);
  for (std::size_t i = 0; i < b.size(); ++i) a[i] += b[i];
  return a;
}

TEST(crossConv, equalsFourConvolutionsAddedPerEar) {
  struct shape {
    const char* name;
    std::size_t input;
    std::array<std::size_t, 4> kernels;
  };
  const shape shapes[] = {
      {"equal responses, many blocks", 5000, {300, 300, 300, 300}},
      {"shorter than a block", 200, {256, 256, 256, 256}},
      {"responses of different lengths", 3000, {40, 700, 1, 257}},
      {"empty input", 0, {10, 20, 30, 5}},
  };
  for (const auto& s : shapes) {
    const auto left = noise(s.input, 1), right = noise(s.input, 2);
    std::array<std::vector<double>, 4> h;
    for (std::size_t k = 0; k < 4; ++k) h[k] = noise(s.kernels[k], 10 + k);
    const auto got = crossConv(left, right, {h[0], h[1], h[2], h[3]});
    for (std::size_t ear = 0; ear < 2; ++ear) {
      // Ear 0 pairs left with h[0] and right with h[2]; ear 1 pairs left with h[1] and right with
      // h[3].
      const auto want = sum(conv(left, h[ear]), conv(right, h[ear + 2]));
      ASSERT_EQ(got[ear].size(), want.size()) << s.name << " ear " << ear;
      // Same tolerance as the convolution against direct summation: rounding of the transform.
      for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[ear][i], want[i], 1e-10) << s.name << " at " << i;
    }
  }
}

}  // namespace
