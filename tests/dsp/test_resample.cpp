#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "dsp/resample.h"

namespace valix {

namespace {

std::vector<double> noise(std::size_t n) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& s : v) s = u(rng);
  return v;
}

// The conversion written straight from its definition, kernel evaluated in closed form
// rather than read from the table.
std::vector<double> reference(const std::vector<double>& x, double from, double to) {
  const double r = to / from, f = std::min(1.0, r), d = 32 / f;
  auto kernel = [&](double e) {
    if (e >= d) return 0.0;
    const double z = std::numbers::pi * f * e;
    return f * (z == 0 ? 1.0 : std::sin(z) / z) * (0.5 + 0.5 * std::cos(std::numbers::pi * e / d));
  };
  std::vector<double> y(static_cast<std::size_t>(std::ceil(static_cast<double>(x.size()) * r)));
  for (std::size_t j = 0; j < y.size(); ++j) {
    const double t = static_cast<double>(j) / r;
    const double lo = std::max(0.0, std::ceil(t - d));
    const double hi = std::min(double(x.size()) - 1, std::floor(t + d));
    for (double i = lo; i <= hi; ++i) y[j] += x[std::size_t(i)] * kernel(std::abs(t - i));
  }
  return y;
}

TEST(resample, equalRatesGiveTheSameArray) {
  std::vector<double> x{1, 2, 3};
  const double* data = x.data();
  const auto y = resample(std::move(x), 44100, 44100);
  EXPECT_EQ(y.data(), data);
  EXPECT_EQ(y, (std::vector<double>{1, 2, 3}));
}

TEST(resample, lengths) {
  EXPECT_TRUE(resample({}, 44100, 48000).empty());
  EXPECT_EQ(resample(std::vector<double>(128, 0.0), 44100, 48000).size(), 140u);
  EXPECT_EQ(resample(std::vector<double>(1000, 0.0), 48000, 44100).size(), 919u);
}

TEST(resample, matchesTheDirectSumForCommonAndOddRatios) {
  const auto x = noise(3000);
  // 44.1↔48 kHz use per-phase coefficient sets; the tuning-shift ratio has too many phases
  // for them and reads the table per tap. Linear interpolation in a table of 4096 points per
  // sample is good to about (π·f/4096)²/8 of each tap; summed over 65 to 140 taps of
  // inputs within ±1, that stays below 2e-6.
  const std::pair<std::int64_t, std::int64_t> rates[] = {
      {44100, 48000}, {48000, 44100}, {96000, 44100}, {1018519, 1000000}, {22050, 44100}};
  for (auto [from, to] : rates) {
    const auto want = reference(x, double(from), double(to));
    const auto got = resample(x, from, to);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t j = 0; j < want.size(); ++j)
      ASSERT_NEAR(got[j], want[j], 2e-6) << from << "->" << to << " at " << j;
  }
}

TEST(resample, sameOutputForAnyNumberOfWorkers) {
  const auto x = noise(1001);
  const auto one = resample(x, 44100, 48000, 1);
  for (unsigned workers : {2u, 3u, 7u, 2000u})
    EXPECT_EQ(resample(x, 44100, 48000, workers), one) << workers;
}

TEST(resample, oneConverterServesManySignalsAlike) {
  const resampler down(44100, 16000);
  for (std::size_t n : {128u, 1u, 5000u}) {
    const auto x = noise(n);
    EXPECT_EQ(down(x, 2), resample(x, 44100, 16000, 1)) << n;
  }
}

// 32-bit samples converted as they are give, bit for bit, the rounded conversion of their
// 64-bit copies: through the per-phase coefficients (44.1 → 48 kHz, 48 → 44.1 kHz), through the
// table read tap by tap (a tuning shift's odd ratio), at equal rates, near both ends of short
// signals and on no signal at all, for one worker or several.
TEST(resample, thirtyTwoBitSamplesGiveTheirWidenedCopysBits) {
  const std::pair<std::int64_t, std::int64_t> rates[] = {
      {44100, 48000}, {48000, 44100}, {981818, 1000000}, {1000000, 1018182}, {44100, 44100}};
  for (const auto& [from, to] : rates) {
    for (std::size_t n : {0u, 1u, 37u, 9000u}) {
      const std::vector<double> wide = noise(n);
      std::vector<float> x(wide.begin(), wide.end());
      const std::vector<double> widened(x.begin(), x.end());
      const resampler convert(from, to);
      const std::vector<double> want = convert(widened, 1);
      for (unsigned workers : {1u, 3u}) {
        const auto got = convert(std::span<const float>(x), workers);
        ASSERT_EQ(got.size(), want.size()) << from << "->" << to << ", " << n;
        for (std::size_t j = 0; j < want.size(); ++j)
          ASSERT_EQ(got[j], static_cast<float>(want[j]))
              << from << "->" << to << ", " << n << " samples, at " << j;
      }
    }
  }
}

TEST(resample, integerUpsamplingKeepsTheInputSamples) {
  const auto x = noise(400);
  const auto y = resample(x, 22050, 44100);
  // The kernel is 1 at distance 0 and, up to rounding of the table, 0 at other whole distances.
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[2 * i], x[i], 1e-12) << i;
}

TEST(resample, halvingKeepsAConstantAwayFromTheEnds) {
  const auto y = resample(std::vector<double>(4000, 1.0), 48000, 24000);
  ASSERT_EQ(y.size(), 2000u);
  EXPECT_NEAR(y[0], 0.75, 1e-3);  // half of the kernel's neighbours are missing at the start
  for (std::size_t j = 100; j < 1900; ++j) EXPECT_NEAR(y[j], 1.0, 1e-5) << j;
}

}  // namespace

}  // namespace valix
