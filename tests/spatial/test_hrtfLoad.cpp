// Loading the set at a working rate, and the simplified head model.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/resample.h"
#include "spatial/hrtf.h"

namespace valix {

namespace {

const hrtfSet& fileRateSet() {
  static const hrtfSet set = loadHRTF(44100);
  return set;
}

TEST(loadHRTF, tapsFollowTheRate) {
  const struct {
    int fsHz, taps;
  } cases[] = {{44100, 128}, {48000, 140}, {88200, 256}, {96000, 279}, {22050, 64}};
  for (const auto& c : cases) {
    const hrtfSet set = loadHRTF(c.fsHz);
    EXPECT_EQ(set.fs, c.fsHz);
    EXPECT_EQ(set.taps, c.taps) << c.fsHz;
    EXPECT_EQ(set.el, fileRateSet().el);
    ASSERT_EQ(set.rings.size(), 14u);
    for (std::size_t r = 0; r < 14; ++r) {
      ASSERT_EQ(set.rings[r].size(), fileRateSet().rings[r].size());
      for (const dirIR& d : set.rings[r])
        for (const auto& h : d.h) ASSERT_EQ(h.size(), std::size_t(c.taps));
    }
  }
}

// Each response as resampled alone, divided by u, delays times u. Loading lays all responses end
// to end in one resampler call: the sums then run over the same taps, at output positions that
// may differ in the last bit, hence a tolerance of a few units of rounding on values below 1.
void expectResampledFromFile(int fsHz) {
  const hrtfSet set = loadHRTF(fsHz);
  const double u = fsHz / 44100.0;
  // Every 13th direction of every ring: enough to catch a mix-up of directions or ears.
  for (std::size_t r = 0; r < set.rings.size(); ++r)
    for (std::size_t j = 0; j < set.rings[r].size(); j += 13) {
      const dirIR& stored = fileRateSet().rings[r][j];
      const dirIR& got = set.rings[r][j];
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(got.delay[k], stored.delay[k] * u);
        std::vector<double> want = resample(stored.h[k], 44100, fsHz, 1);
        ASSERT_EQ(got.h[k].size(), want.size());
        for (std::size_t m = 0; m < want.size(); ++m)
          EXPECT_NEAR(got.h[k][m], want[m] / u, 1e-14)
              << fsHz << " Hz, " << r << "/" << j << " ear " << k << " tap " << m;
      }
    }
}

TEST(loadHRTF, responsesAreResampledAndKeepTheirGain) {
  for (int fsHz : {48000, 96000, 8000}) expectResampledFromFile(fsHz);
  // The gain at low frequencies (the sum of the taps over the rate) is kept to within the
  // resampler's ripple near the response's ends (well under 1 %).
  const hrtfSet set = loadHRTF(48000);
  double s44 = 0, s48 = 0;
  for (double v : fileRateSet().rings[4][0].h[0]) s44 += v;
  for (double v : set.rings[4][0].h[0]) s48 += v;
  EXPECT_NEAR(s48 / (48000 / 44100.0), s44, 0.01 * std::fabs(s44) + 1e-3);
}

// A rate without a short common period with 44.1 kHz takes the one-response-at-a-time road.
TEST(loadHRTF, oddRateGivesTheSameAsEachResponseAlone) { expectResampledFromFile(44101); }

TEST(headSet, measuredUnlessAskedOtherwise) {
  const hrtfSet set = headSet(44100, false);
  EXPECT_EQ(set.taps, fileRateSet().taps);
  for (std::size_t r = 0; r < set.rings.size(); ++r)
    for (std::size_t j = 0; j < set.rings[r].size(); ++j) {
      EXPECT_EQ(set.rings[r][j].delay, fileRateSet().rings[r][j].delay);
      EXPECT_EQ(set.rings[r][j].h, fileRateSet().rings[r][j].h);
    }
}

// 0.0875 m / 343 m/s: the spherical head's radius over the speed of sound.
constexpr double headSeconds = 0.0875 / 343;

TEST(headSet, simplifiedModelKeepsTimeAndLevelDifferences) {
  const int fs = 48000;
  const hrtfSet set = headSet(fs, true);
  EXPECT_EQ(set.fs, fs);
  EXPECT_EQ(set.taps, 140);
  EXPECT_EQ(set.el, fileRateSet().el);
  const struct {
    std::size_t ring, j;  // direction in the set
    double s;             // its lateral component, +1 fully right
  } cases[] = {
      {4, 0, 0},                                       // ahead
      {4, 18, 1},                                      // right
      {4, 54, -1},                                     // left
      {4, 6, 0.5},                                     // azimuth 30
      {10, 9, std::cos(60 * std::numbers::pi / 180)},  // elevation 60, azimuth 90
      {13, 0, 0},                                      // zenith
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ring " << c.ring << " direction " << c.j);
    const dirIR& d = set.rings[c.ring][c.j];
    for (int k = 0; k < 2; ++k) {
      const double side = c.s * (2 * k - 1);
      // Tolerances: the lateral component is computed from sines and cosines of angles in
      // radians, so it and what follows carry a few units of rounding.
      std::vector<double> impulse(140, 0.0);
      impulse[0] = 1 + 0.25 * side;
      if (side < 0) {
        const double theta = std::asin(std::fabs(c.s));
        EXPECT_NEAR(d.delay[k], 8 + fs * (theta + std::fabs(c.s)) * headSeconds, 1e-9);
        const std::vector<double> lp = lowpass(impulse, fs, 2500);
        for (std::size_t m = 0; m < 140; ++m)
          EXPECT_NEAR(d.h[k][m], impulse[m] + (lp[m] - impulse[m]) * std::fabs(side), 1e-12) << m;
      } else {
        EXPECT_NEAR(d.delay[k], 8, 1e-12);
        for (std::size_t m = 0; m < 140; ++m) EXPECT_NEAR(d.h[k][m], impulse[m], 1e-12) << m;
      }
    }
  }
}

TEST(headSet, sideSourceFiguresAt48k) {
  const hrtfSet set = headSet(48000, true);
  dirIR d;
  set.at(d, 90, 0);
  EXPECT_EQ(d.delay[1], 8);
  EXPECT_EQ(d.h[1][0], 1.25);
  // 8 + 48000·(π/2 + 1)·0.0875/343: the far ear lags by about 31.5 samples.
  EXPECT_NEAR(d.delay[0], 8 + 48000 * (std::numbers::pi / 2 + 1) * headSeconds, 1e-9);
  EXPECT_NEAR(d.delay[0] - 8, 31.48, 0.01);
  std::vector<double> impulse(140, 0.0);
  impulse[0] = 0.75;
  const std::vector<double> lp = lowpass(impulse, 48000, 2500);
  for (std::size_t m = 0; m < 140; ++m) EXPECT_NEAR(d.h[0][m], lp[m], 1e-15) << m;
  set.at(d, 0, 0);
  EXPECT_EQ(d.delay[0], 8);
  EXPECT_EQ(d.delay[1], 8);
  EXPECT_EQ(d.h[0][0], 1);
  for (std::size_t m = 1; m < 140; ++m) EXPECT_EQ(d.h[0][m], 0) << m;
}

}  // namespace

}  // namespace valix
