#include "dsp/conv2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/noise.h"

namespace valix {

namespace {

// y += x ∗ h by direct summation, dropping what falls past the end of y.
void directAdd(const std::vector<double>& x, const std::vector<double>& h, std::vector<double>& y) {
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t k = 0; k < h.size() && i + k < y.size(); ++k) y[i + k] += x[i] * h[k];
}

// The largest magnitude of what the convolutions added to the starting outputs.
double largestConvolution(const std::vector<double>& y0, const std::vector<double>& start0,
                          const std::vector<double>& y1, const std::vector<double>& start1) {
  double m = 0;
  for (std::size_t i = 0; i < y0.size(); ++i)
    m = std::max({m, std::abs(y0[i] - start0[i]), std::abs(y1[i] - start1[i])});
  return m;
}

struct matrixCase {
  const char* name;
  std::size_t inputLength;
  std::array<std::size_t, 4> kernelLengths;
};

TEST(conv2x2Add, matchesDirectSummation) {
  // A longest kernel of 256 gives transforms of 1024 points (an even power of two) and blocks of
  // 769; 257 gives 2048 (odd power); 1100 gives 8192 and 3000 gives 16384, both larger than the
  // groups that finish in cache, so the depth-first road runs too.
  const matrixCase cases[] = {
      {"one-sample input", 1, {256, 256, 256, 256}},
      {"shorter than a block", 700, {256, 256, 256, 256}},
      {"exactly one block", 769, {256, 256, 256, 256}},
      {"a block and one", 770, {256, 256, 256, 256}},
      {"exactly two blocks", 1538, {256, 256, 256, 256}},
      {"many blocks, odd power", 1792 * 5 + 11, {257, 100, 3, 257}},
      {"kernels of different lengths", 9000, {1100, 1, 700, 1024}},
      {"kernel longer than input", 500, {3000, 2999, 17, 3000}},
      {"one-tap kernels", 4000, {1, 1, 1, 1}},
      {"depth-first transform, several blocks", 40000, {3000, 2500, 3000, 1200}},
  };
  for (const auto& c : cases) {
    const auto x0 = noise(c.inputLength, 1), x1 = noise(c.inputLength, 2);
    std::array<std::vector<double>, 4> h;
    for (std::size_t k = 0; k < 4; ++k) h[k] = noise(c.kernelLengths[k], 10 + k);
    const std::size_t length = c.inputLength - 1 + *std::ranges::max_element(c.kernelLengths);
    // Start from a non-zero output: the function adds.
    std::vector<double> want0 = noise(length, 3), want1 = noise(length, 4);
    std::vector<double> got0 = want0, got1 = want1;
    directAdd(x0, h[0], want0);
    directAdd(x1, h[2], want0);
    directAdd(x0, h[1], want1);
    directAdd(x1, h[3], want1);
    const std::vector<double> start0 = got0, start1 = got1;
    conv2x2Add(x0, x1, {h[0], h[1], h[2], h[3]}, got0, got1, 2);
    double worst = 0;
    for (std::size_t i = 0; i < length; ++i)
      worst = std::max({worst, std::abs(got0[i] - want0[i]), std::abs(got1[i] - want1[i])});
    // The transforms round in floats: each sample is off by a few 1e-7 of the convolution's
    // peak (3.2e-7 at most over these cases, from inputs rounded to floats and 10 to 14
    // levels of rounding); a lost block, a wrong bin or a misplaced tail is off by a sizeable
    // share of the peak.
    EXPECT_LT(worst, 2e-6 * largestConvolution(want0, start0, want1, start1)) << c.name;
  }
}

TEST(conv2x2Add, shortOutputsKeepTheirLengthAndTheirBeginning) {
  const auto x0 = noise(5000, 5), x1 = noise(5000, 6);
  const auto h = noise(300, 7);
  // Sentinels past the 2,000 samples handed over must stay untouched.
  std::vector<double> y0(2001, 0.0), y1(2001, 0.0);
  y0.back() = 42;
  y1.back() = -42;
  std::vector<double> want0(2000, 0.0), want1(2000, 0.0);
  directAdd(x0, h, want0);
  directAdd(x1, h, want1);
  conv2x2Add(x0, x1, {h, std::vector<double>{0.0}, std::vector<double>{0.0}, h},
             std::span<double>(y0).first(2000), std::span<double>(y1).first(2000), 2);
  EXPECT_EQ(y0.back(), 42);
  EXPECT_EQ(y1.back(), -42);
  // Float rounding, as above.
  const std::vector<double> zeros(2000, 0.0);
  const double tolerance = 2e-6 * largestConvolution(want0, zeros, want1, zeros);
  for (std::size_t i = 0; i < 2000; ++i) {
    ASSERT_NEAR(y0[i], want0[i], tolerance) << i;
    ASSERT_NEAR(y1[i], want1[i], tolerance) << i;
  }
}

TEST(conv2x2Add, emptyInputsAddNothing) {
  std::vector<double> y0(10, 1.0), y1(10, 2.0);
  const std::vector<double> h(5, 1.0);
  conv2x2Add({}, {}, {h, h, h, h}, y0, y1, 2);
  EXPECT_EQ(y0, std::vector<double>(10, 1.0));
  EXPECT_EQ(y1, std::vector<double>(10, 2.0));
}

TEST(conv2x2Add, resultDoesNotDependOnTheNumberOfWorkers) {
  // 300-tap kernels: blocks of 1,749 samples, so 60,000 samples make 18 block pairs.
  const auto x0 = noise(60000, 8), x1 = noise(60000, 9);
  const auto h0 = noise(300, 10), h1 = noise(300, 11), h2 = noise(300, 12), h3 = noise(300, 13);
  std::vector<double> one0(60299, 0.0), one1(60299, 0.0);
  conv2x2Add(x0, x1, {h0, h1, h2, h3}, one0, one1, 1);
  for (unsigned workers : {2u, 3u, 7u, 40u}) {
    std::vector<double> y0(60299, 0.0), y1(60299, 0.0);
    conv2x2Add(x0, x1, {h0, h1, h2, h3}, y0, y1, workers);
    EXPECT_EQ(y0, one0) << workers;
    EXPECT_EQ(y1, one1) << workers;
  }
}

}  // namespace

}  // namespace valix
