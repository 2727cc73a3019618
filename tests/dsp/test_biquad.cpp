/*
 * Tests the biquad lowpass: that the block function matches stepping a filter one sample at a
 * time, that the cutoff is capped, the edge cases of a zero cutoff and empty input, and the
 * Butterworth gain at the cutoff.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/biquad.h"

namespace valix {

namespace {

TEST(lowpass, equalsSteppingNext) {
  std::vector<double> x(500);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.3 * static_cast<double>(i)) + (i % 7 == 0 ? 1 : 0);
  const auto y = lowpass(x, 48000, 3000);
  biquad f = newLowpass(48000, 3000);
  ASSERT_EQ(y.size(), x.size());
  // Exact equality, not nearness: the vector form must run the same operations in the same order
  // as repeated `next` calls.
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], f.next(x[i])) << i;
}

TEST(lowpass, cutoffIsCappedAt45PercentOfTheRate) {
  // 30000 Hz is above 0.45 × 44100 = 19845 Hz, so both filters must get identical coefficients.
  const biquad capped = newLowpass(44100, 30000);
  const biquad edge = newLowpass(44100, 0.45 * 44100);
  EXPECT_EQ(capped.b0, edge.b0);
  EXPECT_EQ(capped.a1, edge.a1);
  EXPECT_EQ(capped.a2, edge.a2);
}

TEST(lowpass, zeroCutoffSilencesAndConstantsSettle) {
  const std::vector<double> ones(20000, 1.0);
  for (double v : lowpass(ones, 44100, 0)) EXPECT_EQ(v, 0.0);
  // After 20000 samples the transient has died out, and the filter passes a constant with gain 1.
  EXPECT_NEAR(lowpass(ones, 44100, 100).back(), 1.0, 1e-9);
  EXPECT_TRUE(lowpass({}, 44100, 100).empty());
}

TEST(lowpass, isThreeDecibelsDownAtTheCutoff) {
  const int rate = 48000;
  const double cutHz = 1000;
  std::vector<double> x(rate);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(2 * std::numbers::pi * cutHz * static_cast<double>(i) / rate);
  const auto y = lowpass(x, rate, cutHz);
  double peak = 0;
  // The first half second is skipped so that only the steady state counts toward the peak.
  for (std::size_t i = rate / 2; i < y.size(); ++i) peak = std::max(peak, std::abs(y[i]));
  EXPECT_NEAR(peak, std::sqrt(0.5), 1e-3);  // Butterworth: |H(fc)| = 1/√2
}

}  // namespace

}  // namespace valix
