#include "dsp/reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numeric>
#include <span>

namespace valix {

namespace {

double energy(std::span<const double> x) {
  return std::inner_product(x.begin(), x.end(), x.begin(), 0.0);
}

// Mean power of x over [begin, end).
double power(std::span<const double> x, std::size_t begin, std::size_t end) {
  return energy(x.subspan(begin, end - begin)) / static_cast<double>(end - begin);
}

struct shapeCase {
  int fsHz;
  double seconds;
  std::size_t length;  // int(seconds·fs)
  std::size_t gap;     // int(0.012·fs)
};

class reverbShape : public testing::TestWithParam<shapeCase> {};

TEST_P(reverbShape, lengthGapAndUnitEnergy) {
  const auto c = GetParam();
  const auto tail = reverb(c.fsHz, 7, c.seconds);
  ASSERT_EQ(tail.size(), c.length);
  for (std::size_t i = 0; i < c.gap; ++i) ASSERT_EQ(tail[i], 0.0) << "sample " << i;
  // The first sample after the gap carries filtered noise; exactly zero would mean a wider gap.
  EXPECT_NE(tail[c.gap], 0.0);
  // A sum of up to 86,400 squares: rounding stays far below 1e-12.
  EXPECT_NEAR(energy(tail), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    rates, reverbShape,
    testing::Values(shapeCase{44100, 0.81, 35721, 529}, shapeCase{48000, 0.81, 38880, 576},
                    shapeCase{48000, 1.4, 67200, 576},
                    shapeCase{44100, 1.4, 61739, 529},  // 1.4·44100 is just below 61,740
                    shapeCase{8000, 0.25, 2000, 96}, shapeCase{96000, 0.25, 24000, 1152}));

TEST(reverb, sameArgumentsGiveTheSameTail) {
  EXPECT_EQ(reverb(48000, 11, 0.81), reverb(48000, 11, 0.81));
}

TEST(reverb, differentSeedsAreUncorrelated) {
  const auto a = reverb(48000, 1, 1.4);
  const auto b = reverb(48000, 2, 1.4);
  ASSERT_NE(a, b);
  // Both have unit energy, so the inner product is the correlation coefficient. The decay and the
  // low-pass leave roughly a thousand independent samples, so chance correlation has a standard
  // deviation near 0.03; 0.15 is five of them, while equal tails would give 1.
  EXPECT_LT(std::abs(std::inner_product(a.begin(), a.end(), b.begin(), 0.0)), 0.15);
}

TEST(reverb, decaysBySixtyDecibelsOverItsLength) {
  const auto tail = reverb(48000, 3, 1.4);
  const std::size_t n = tail.size();
  // From the window at [0.1n, 0.2n) to the one at [0.7n, 0.8n) the envelope falls by 0.6·60 dB.
  // Each window holds 6,720 noisy samples, so its power is known within about ±1 dB.
  const double dropDb =
      10 * std::log10(power(tail, n / 10, n / 5) / power(tail, 7 * n / 10, 4 * n / 5));
  EXPECT_NEAR(dropDb, 36.0, 2.0);
}

TEST(reverb, isDarkenedByTheLowpass) {
  const auto tail = reverb(48000, 4, 1.4);
  // For white noise the first difference has twice the signal's power. After a second-order
  // low-pass at 6 kHz (an eighth of 48 kHz) it has about 0.32 of it; 0.5 separates the two.
  double diffEnergy = 0;
  for (std::size_t i = 1; i < tail.size(); ++i)
    diffEnergy += (tail[i] - tail[i - 1]) * (tail[i] - tail[i - 1]);
  EXPECT_LT(diffEnergy / energy(tail), 0.5);
}

}  // namespace

}  // namespace valix
