#include "dsp/conv2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "tests/noise.h"

namespace valix {

namespace {

// y += x ∗ h by direct summation, dropping what falls past the end of y.
void directAdd(const std::vector<float>& x, const std::vector<double>& h, std::vector<double>& y) {
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t k = 0; k < h.size() && i + k < y.size(); ++k) y[i + k] += x[i] * h[k];
}

// Seeded noise rounded to the 32-bit samples that the transform reads and writes.
std::vector<float> noise32(std::size_t n, std::uint64_t seed) {
  const std::vector<double> wide = noise(n, seed);
  return {wide.begin(), wide.end()};
}

// Largest magnitude of an array.
double largest(const std::vector<double>& y) {
  double m = 0;
  for (const double v : y) m = std::max(m, std::abs(v));
  return m;
}

struct matrixCase {
  const char* name;
  std::size_t inputLength;
  std::array<std::size_t, 4> kernelLengths;
};

// A longest kernel of 256 gives transforms of 1024 points (an even power of two) and blocks of
// 769; 257 gives 2048 (odd power); 1100 gives 8192 and 3000 gives 16384, both larger than the
// groups that finish in cache, so the depth-first road runs too.
const matrixCase matrixCases[] = {
    {"one-sample input", 1, {256, 256, 256, 256}},
    {"shorter than a block", 700, {256, 256, 256, 256}},
    {"exactly one block", 769, {256, 256, 256, 256}},
    {"a block and one", 770, {256, 256, 256, 256}},
    {"exactly two blocks", 1538, {256, 256, 256, 256}},
    {"exactly one pair", 1538 * 2, {256, 256, 256, 256}},
    {"many blocks, odd power", 1792 * 5 + 11, {257, 100, 3, 257}},
    {"kernels of different lengths", 9000, {1100, 1, 700, 1024}},
    {"kernel longer than input", 500, {3000, 2999, 17, 3000}},
    {"one-tap kernels", 4000, {1, 1, 1, 1}},
    {"depth-first transform, several blocks", 40000, {3000, 2500, 3000, 1200}},
};

TEST(conv2x2Add, matchesDirectSummation) {
  for (const auto& c : matrixCases) {
    const auto x0 = noise32(c.inputLength, 1), x1 = noise32(c.inputLength, 2);
    std::array<std::vector<double>, 4> h;
    for (std::size_t k = 0; k < 4; ++k) h[k] = noise(c.kernelLengths[k], 10 + k);
    const std::size_t length = c.inputLength - 1 + *std::ranges::max_element(c.kernelLengths);
    // Start from a non-zero output: the function adds.
    std::vector<float> got0 = noise32(length, 3), got1 = noise32(length, 4);
    std::vector<double> want0(got0.begin(), got0.end()), want1(got1.begin(), got1.end());
    directAdd(x0, h[0], want0);
    directAdd(x1, h[2], want0);
    directAdd(x0, h[1], want1);
    directAdd(x1, h[3], want1);
    conv2x2Add(x0, x1, {h[0], h[1], h[2], h[3]}, got0, got1, 2);
    // Sums of up to 2·3000 products of values within ±1 (magnitude up to ~50). The transforms
    // round in floats: each sample is off by a few 1e-7 of the largest (3.2e-7 at most over
    // these cases, from 10 to 14 levels of rounding); each output sample is then stored in 32
    // bits once per block pair that reaches it (two at most). A lost block, a wrong bin or a
    // misplaced tail is off by a sizeable share of the largest sample.
    const double tolerance = 2e-6 * std::max(largest(want0), largest(want1));
    for (std::size_t i = 0; i < length; ++i) {
      ASSERT_NEAR(got0[i], want0[i], tolerance) << c.name << ", left ear at " << i;
      ASSERT_NEAR(got1[i], want1[i], tolerance) << c.name << ", right ear at " << i;
    }
  }
}

TEST(convSumAdd, matchesDirectSummationOfTheSummedInputs) {
  for (const auto& c : matrixCases) {
    // Inputs of different lengths, the longer one second then first: the sum runs to the end of
    // the longer one.
    for (const bool secondLonger : {true, false}) {
      const std::size_t n0 = secondLonger ? (c.inputLength + 1) / 2 : c.inputLength;
      const std::size_t n1 = secondLonger ? c.inputLength : (c.inputLength + 1) / 2;
      const auto x0 = noise32(n0, 1), x1 = noise32(n1, 2);
      const std::array<std::vector<double>, 2> h{noise(c.kernelLengths[0], 10),
                                                 noise(c.kernelLengths[1], 11)};
      const std::size_t length = c.inputLength - 1 + std::max(h[0].size(), h[1].size());
      std::vector<float> got0 = noise32(length, 3), got1 = noise32(length, 4);
      std::vector<double> want0(got0.begin(), got0.end()), want1(got1.begin(), got1.end());
      for (const auto* x : {&x0, &x1}) {
        directAdd(*x, h[0], want0);
        directAdd(*x, h[1], want1);
      }
      std::vector<float> other0 = got0, other1 = got1;
      convSumAdd(x0, x1, {h[0], h[1]}, got0, got1, 2);
      // As for the matrix: float transforms, one 32-bit rounding of the sum of the inputs.
      const double tolerance = 2e-6 * std::max(largest(want0), largest(want1));
      for (std::size_t i = 0; i < length; ++i) {
        ASSERT_NEAR(got0[i], want0[i], tolerance) << c.name << ", left ear at " << i;
        ASSERT_NEAR(got1[i], want1[i], tolerance) << c.name << ", right ear at " << i;
      }
      convSumAdd(x0, x1, {h[0], h[1]}, other0, other1, 3);
      EXPECT_EQ(other0, got0) << c.name << ": three workers";
      EXPECT_EQ(other1, got1) << c.name << ": three workers";
    }
  }
}

TEST(conv2x2, writesEverySampleAsAddingToSilenceWould) {
  // The outputs start as NaN: a sample added to instead of written would stay NaN, one written
  // instead of added to would lose a block's contribution; both show against the adding form.
  constexpr float garbage = std::numeric_limits<float>::quiet_NaN();
  for (const auto& c : matrixCases) {
    const auto x0 = noise32(c.inputLength, 1), x1 = noise32(c.inputLength, 2);
    std::array<std::vector<double>, 4> h;
    for (std::size_t k = 0; k < 4; ++k) h[k] = noise(c.kernelLengths[k], 10 + k);
    const std::size_t longest = *std::ranges::max_element(c.kernelLengths);
    // The full result, and a cut one that ends inside the last block pair.
    for (const std::size_t length : {c.inputLength - 1 + longest, (c.inputLength + 1) / 2}) {
      std::vector<float> want0(length, 0.0f), want1(length, 0.0f);
      conv2x2Add(x0, x1, {h[0], h[1], h[2], h[3]}, want0, want1, 3);
      std::vector<float> got0(length, garbage), got1(length, garbage);
      conv2x2(x0, x1, {h[0], h[1], h[2], h[3]}, got0, got1, 3);
      EXPECT_EQ(got0, want0) << c.name << ", " << length << " samples";
      EXPECT_EQ(got1, want1) << c.name << ", " << length << " samples";
    }
  }
  // No input: the kernels' tail is silence.
  std::vector<float> y0(4, garbage), y1(4, garbage);
  const std::vector<double> h(5, 1.0);
  conv2x2({}, {}, {h, h, h, h}, y0, y1, 2);
  EXPECT_EQ(y0, std::vector<float>(4, 0.0f));
  EXPECT_EQ(y1, std::vector<float>(4, 0.0f));
}

TEST(conv2x2Add, shortOutputsKeepTheirLengthAndTheirBeginning) {
  const auto x0 = noise32(5000, 5), x1 = noise32(5000, 6);
  const auto h = noise(300, 7);
  // Sentinels past the 2,000 samples handed over must stay untouched.
  std::vector<float> y0(2001, 0.0f), y1(2001, 0.0f);
  y0.back() = 42;
  y1.back() = -42;
  std::vector<double> want0(2000, 0.0), want1(2000, 0.0);
  directAdd(x0, h, want0);
  directAdd(x1, h, want1);
  conv2x2Add(x0, x1, {h, std::vector<double>{0.0}, std::vector<double>{0.0}, h},
             std::span<float>(y0).first(2000), std::span<float>(y1).first(2000), 2);
  EXPECT_EQ(y0.back(), 42);
  EXPECT_EQ(y1.back(), -42);
  // Sums of 300 products (magnitude up to ~20): float transforms and 32-bit storage, as above.
  const double tolerance = 2e-6 * std::max(largest(want0), largest(want1));
  for (std::size_t i = 0; i < 2000; ++i) {
    ASSERT_NEAR(y0[i], want0[i], tolerance) << i;
    ASSERT_NEAR(y1[i], want1[i], tolerance) << i;
  }
}

TEST(conv2x2Add, emptyInputsAddNothing) {
  std::vector<float> y0(10, 1.0f), y1(10, 2.0f);
  const std::vector<double> h(5, 1.0);
  conv2x2Add({}, {}, {h, h, h, h}, y0, y1, 2);
  EXPECT_EQ(y0, std::vector<float>(10, 1.0f));
  EXPECT_EQ(y1, std::vector<float>(10, 2.0f));
}

TEST(conv2x2Add, resultDoesNotDependOnTheNumberOfWorkers) {
  // 300-tap kernels: blocks of 1,749 samples, so 60,000 samples make 18 block pairs.
  const auto x0 = noise32(60000, 8), x1 = noise32(60000, 9);
  const auto h0 = noise(300, 10), h1 = noise(300, 11), h2 = noise(300, 12), h3 = noise(300, 13);
  std::vector<float> one0(60299, 0.0f), one1(60299, 0.0f);
  conv2x2Add(x0, x1, {h0, h1, h2, h3}, one0, one1, 1);
  for (unsigned workers : {2u, 3u, 7u, 40u}) {
    std::vector<float> y0(60299, 0.0f), y1(60299, 0.0f);
    conv2x2Add(x0, x1, {h0, h1, h2, h3}, y0, y1, workers);
    EXPECT_EQ(y0, one0) << workers;
    EXPECT_EQ(y1, one1) << workers;
    conv2x2(x0, x1, {h0, h1, h2, h3}, y0, y1, workers);
    EXPECT_EQ(y0, one0) << workers << ", written";
    EXPECT_EQ(y1, one1) << workers << ", written";
  }
}

}  // namespace

}  // namespace valix
