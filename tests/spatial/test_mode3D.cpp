#include "spatial/mode3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/conv.h"
#include "tests/noise.h"

namespace valix {

namespace {

template <class samples>
double energy(const samples& x) {
  double sum = 0;
  for (const double v : x) sum += v * v;
  return sum;
}

using responses = std::array<std::vector<double>, 4>;

TEST(mode3D, identityResponsesGiveBackTheInput) {
  const stereo in = noiseStereo(5000, 1);
  const stereo out = mode3D(48000, 1, 0, in, responses{{{1}, {0}, {0}, {1}}});
  ASSERT_EQ(out.frames(), in.frames());
  ASSERT_EQ(out.ch[1].size(), in.frames());
  // g = 1 to rounding; each sample passes one transform pair in floats (errors of a few 1e-7
  // on these unit-sized samples), then is stored in 32 bits twice, as the processed sound and as
  // the mix.
  for (std::size_t m = 0; m < 2; ++m)
    for (std::size_t i = 0; i < in.frames(); ++i)
      ASSERT_NEAR(out.ch[m][i], in.ch[m][i], 1e-6) << m << " " << i;
}

// The mix written out with the slow, obvious pieces: four separate convolutions.
stereo reference(int fsHz, double mix, double delayMs, const stereo& in, const responses& irs) {
  std::array<std::vector<double>, 2> wet;
  for (std::size_t k = 0; k < 2; ++k) {
    auto a = conv(widened(in.ch[0]), irs[k]);
    auto b = conv(widened(in.ch[1]), irs[k + 2]);
    if (a.size() < b.size()) std::swap(a, b);
    for (std::size_t i = 0; i < b.size(); ++i) a[i] += b[i];
    wet[k] = std::move(a);
  }
  const double g =
      std::sqrt((energy(in.ch[0]) + energy(in.ch[1])) / (energy(wet[0]) + energy(wet[1]) + 1e-20));
  const auto d = static_cast<std::size_t>(fsHz * (delayMs / 1000));
  const std::size_t length = std::max({wet[0].size(), wet[1].size(), d + in.frames()});
  stereo out;
  for (std::size_t m = 0; m < 2; ++m) {
    std::vector<double> y(length, 0.0);
    for (std::size_t t = 0; t < wet[m].size(); ++t) y[t] += g * mix * wet[m][t];
    for (std::size_t v = 0; v < in.frames(); ++v) y[d + v] += (1 - mix) * in.ch[m][v];
    out.ch[m] = narrowed(y);
  }
  return out;
}

struct mixCase {
  const char* name;
  int fsHz;
  double mix, delayMs;
  std::size_t frames;
  std::array<std::size_t, 4> irLengths;
};

TEST(mode3D, matchesSeparateConvolutions) {
  const mixCase cases[] = {
      {"defaults at 44.1 kHz", 44100, 0.8, 10, 20000, {3000, 3000, 3000, 3000}},
      {"defaults at 48 kHz", 48000, 0.8, 10, 20000, {3000, 3000, 3000, 3000}},
      {"processed only", 48000, 1, 10, 9000, {700, 700, 700, 700}},
      {"dry only, delay beyond the responses", 48000, 0, 50, 9000, {700, 700, 700, 700}},
      {"user files of different lengths", 44100, 0.5, 10, 9000, {900, 900, 2500, 2500}},
      {"all four lengths differ", 44100, 0.3, 0, 9000, {17, 900, 1300, 1}},
      {"input shorter than the responses", 44100, 0.8, 10, 200, {1500, 1500, 1500, 1500}},
  };
  for (const auto& c : cases) {
    const stereo in = noiseStereo(c.frames, 3);
    responses irs;
    for (std::size_t k = 0; k < 4; ++k) irs[k] = noise(c.irLengths[k], 20 + k);
    const stereo want = reference(c.fsHz, c.mix, c.delayMs, in, irs);
    const stereo got = mode3D(c.fsHz, c.mix, c.delayMs, in, irs);
    ASSERT_EQ(got.ch[0].size(), want.ch[0].size()) << c.name;
    ASSERT_EQ(got.ch[1].size(), want.ch[1].size()) << c.name;
    // The mode's transforms round in floats, the reference's in doubles: they agree to a few
    // 1e-7 of the output's peak (the convolution's own test bounds it at 2e-6 of its peak). Both
    // round the mix to 32 bits, and the engine also stores the processed sound in 32 bits: four
    // half ulps of terms of a few units at most, 5e-7. A wrong gain, delay or length is off by a
    // sizeable share of the signal.
    double peak = 0;
    for (const auto& ch : want.ch)
      for (double v : ch) peak = std::max(peak, std::abs(v));
    for (std::size_t m = 0; m < 2; ++m)
      for (std::size_t i = 0; i < want.frames(); ++i)
        ASSERT_NEAR(got.ch[m][i], want.ch[m][i], 2e-6 * peak + 5e-7)
            << c.name << ", channel " << m << " at " << i;
  }
}

TEST(mode3D, processedSoundHasTheInputsEnergy) {
  const stereo in = noiseStereo(10000, 5);
  responses irs;
  for (std::size_t k = 0; k < 4; ++k) irs[k] = noise(400, 30 + k);
  const stereo out = mode3D(44100, 1, 10, in, irs);
  // mix 1 leaves g·wet alone, scaled to the input's energy; the stored samples carry two 32-bit
  // roundings (processed sound, mix), under 1.2e-7 of each sample and so 2.4e-7 of the energy.
  EXPECT_NEAR((energy(out.ch[0]) + energy(out.ch[1])) / (energy(in.ch[0]) + energy(in.ch[1])), 1.0,
              2.4e-7);
}

struct delayCase {
  int fsHz;
  double delayMs;
  std::size_t delaySamples;
};

TEST(mode3D, dryInputIsDelayedAndPaddedToTheProcessedLength) {
  const delayCase cases[] = {{48000, 10, 480}, {44100, 10, 441}, {44100, 0, 0}, {48000, 2.5, 120}};
  for (const auto& c : cases) {
    const stereo in = noiseStereo(3000, 7);
    responses irs;
    for (std::size_t k = 0; k < 4; ++k) irs[k] = noise(1000, 40 + k);
    const stereo out = mode3D(c.fsHz, 0, c.delayMs, in, irs);
    // 3000 + 1000 − 1 processed samples; the delayed input ends earlier for delays below 1000.
    ASSERT_EQ(out.frames(), 3999u) << c.delayMs;
    for (std::size_t m = 0; m < 2; ++m) {
      for (std::size_t i = 0; i < out.frames(); ++i) {
        const bool inside = i >= c.delaySamples && i < c.delaySamples + in.frames();
        ASSERT_EQ(out.ch[m][i], inside ? in.ch[m][i - c.delaySamples] : 0.0)
            << c.delayMs << " ms at " << i;
      }
    }
  }
}

TEST(mode3D, silentInputGivesSilenceOfTheFullLength) {
  stereo in;
  in.ch[0].assign(4000, 0.0f);
  in.ch[1].assign(4000, 0.0f);
  responses irs;
  for (std::size_t k = 0; k < 4; ++k) irs[k] = noise(600, 50 + k);
  const stereo out = mode3D(48000, 0.8, 10, in, irs);
  ASSERT_EQ(out.frames(), 4599u);
  ASSERT_EQ(out.ch[1].size(), 4599u);
  for (std::size_t m = 0; m < 2; ++m)
    for (double v : out.ch[m]) ASSERT_EQ(v, 0.0);
}

TEST(mode3D, reportsThePeakOfItsResult) {
  struct peakCase {
    const char* name;
    double amplitude, mix, delayMs;
    std::size_t frames;
    bool overflows;
  };
  // Over 65536 output frames, so that several stretches each find a peak.
  const peakCase cases[] = {
      {"defaults", 0.5, 0.8, 10, 70000, false},
      {"dry only, delayed past the responses", 0.5, 0, 50, 70000, false},
      {"silence", 0, 0.8, 10, 3000, false},
      {"finite samples whose sums overflow", 3e38, 0.8, 10, 3000, true},
  };
  for (const auto& c : cases) {
    const stereo in = noiseStereo(c.frames, 11, c.amplitude);
    responses irs;
    for (std::size_t k = 0; k < 4; ++k) irs[k] = noise(700, 70 + k);
    double peak = -1;
    const stereo out = mode3D(48000, c.mix, c.delayMs, in, irs, 2, nullptr, &peak);
    double largest = 0;
    bool finite = true;
    for (const auto& ch : out.ch)
      for (const float v : ch) {
        finite = finite && std::isfinite(v);
        largest = std::max(largest, double{std::abs(v)});
      }
    ASSERT_EQ(finite, !c.overflows) << c.name;
    if (finite)
      EXPECT_EQ(peak, largest) << c.name;
    else
      EXPECT_TRUE(std::isnan(peak)) << c.name << ": " << peak;
  }
}

TEST(mode3D, resultDoesNotDependOnTheNumberOfWorkers) {
  const stereo in = noiseStereo(30000, 9);
  responses irs;
  for (std::size_t k = 0; k < 4; ++k) irs[k] = noise(500, 60 + k);
  const stereo one = mode3D(44100, 0.8, 10, in, irs, 1);
  for (unsigned workers : {2u, 5u}) {
    const stereo many = mode3D(44100, 0.8, 10, in, irs, workers);
    EXPECT_EQ(many.ch[0], one.ch[0]) << workers;
    EXPECT_EQ(many.ch[1], one.ch[1]) << workers;
  }
}

}  // namespace

}  // namespace valix
