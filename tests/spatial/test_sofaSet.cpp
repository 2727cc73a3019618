// Measured sets from SOFA files brought onto the renderer's rings: Debian's KEMAR file, and a
// spherical head on another grid at other rates, written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "sofaFiles.h"
#include "spatial/deriveSet.h"
#include "spatial/loadHRTF.h"
#include "spatial/sofaFile.h"
#include "spatial/sofaSet.h"
#include "spatial/storedGrid.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

// Energy of a − b over the energy of a, both sets' responses together, in dB; the largest
// difference of their delays in samples.
struct setDifference {
  double db = 0, delaySamples = 0;
};

setDifference difference(const hrtfSet& a, const hrtfSet& b) {
  double e = 0, n = 0, delay = 0;
  for (std::size_t r = 0; r < a.rings.size(); ++r)
    for (std::size_t j = 0; j < a.rings[r].size(); ++j)
      for (std::size_t k = 0; k < 2; ++k) {
        const dirIR& x = a.rings[r][j];
        const dirIR& y = b.rings[r][j];
        for (std::size_t t = 0; t < x.h[k].size(); ++t) {
          e += (x.h[k][t] - y.h[k][t]) * (x.h[k][t] - y.h[k][t]);
          n += x.h[k][t] * x.h[k][t];
        }
        delay = std::max(delay, std::fabs(x.delay[k] - y.delay[k]));
      }
  return {10 * std::log10(e / n + 1e-300), delay};
}

double energy(const std::vector<double>& h) {
  double e = 0;
  for (double v : h) e += v * v;
  return e;
}

// The spherical head of makeSOFA.py: 217 directions every 15 degrees, 256 taps at 48 kHz.
const fs::path& sphereFile() {
  static const fs::path p = [] {
    const fs::path out = sofaFolder() / "sphere48.sofa";
    makeSOFA(out);
    return out;
  }();
  return p;
}

const sofaSet& sphere() {
  static const auto set = loadSOFAFile(sphereFile().string());
  EXPECT_TRUE(set) << set.error().message;
  return **set;
}

}  // namespace

// The Debian file's right ears are its left ears mirrored, so both ears through the conversion
// give the embedded set, which the generator makes from the left ears: the same up to the data
// file's floats (2^−24 of each value, about −144 dB).
TEST(sofaSet, debiansKemarFileGivesTheEmbeddedSet) {
  if (!fs::exists(kemarSOFA)) GTEST_SKIP() << "MIT KEMAR measurements absent: " << kemarSOFA;
  const auto set = loadSOFAFile(kemarSOFA.string());
  ASSERT_TRUE(set) << set.error().message;
  EXPECT_EQ(hrtfLabel(set->get()), "MIT_KEMAR_normal_pinna.sofa (710 directions, 44100 Hz)");
  const hrtfSet& s = (*set)->stored;
  EXPECT_EQ(s.fs, 44100);
  EXPECT_EQ(s.taps, 128);
  const setDifference d = difference(loadHRTF(44100), s);
  EXPECT_LT(d.db, -130);
  EXPECT_EQ(d.delaySamples, 0);
}

TEST(sofaSet, aSphericalHeadOnAnotherGridAtAnotherRate) {
  SKIP_WITHOUT_H5PY();
  const sofaSet& set = sphere();
  EXPECT_EQ(hrtfLabel(&set), "sphere48.sofa (217 directions, 48000 Hz)");
  const hrtfSet& s = set.stored;
  ASSERT_EQ(s.rings.size(), rendererRings.size());
  EXPECT_EQ(s.fs, storedRateHz);
  EXPECT_EQ(s.taps, static_cast<int>(storedTaps));
  // Ahead: both ears alike, unit energy. On the right: the model's interaural delay, a/c·(π/2 + 1)
  // with a = 8.75 cm, c = 343 m/s, within the onsets' 1/8-sample grid and their threshold's
  // reading of the far ear's shadowed rise (a quarter sample), and the near ear much louder.
  const dirIR& ahead = s.rings[4][0];
  EXPECT_EQ(ahead.delay[0], ahead.delay[1]);
  EXPECT_NEAR(energy(ahead.h[0]), 1, 1e-9);
  EXPECT_NEAR(energy(ahead.h[1]), 1, 1e-9);
  const dirIR& right = s.rings[4][18];
  const double itd = 0.0875 / 343 * (std::numbers::pi / 2 + 1) * storedRateHz;
  EXPECT_NEAR(right.delay[0] - right.delay[1], itd, 0.25);
  EXPECT_GT(energy(right.h[1]), 10 * energy(right.h[0]));
  // The head is symmetric, and so is its set, to the interpolation's rounding.
  for (std::size_t r = 0; r < s.rings.size(); ++r) {
    const std::size_t n = s.rings[r].size();
    for (std::size_t j = 0; j < n; ++j) {
      const dirIR& d = s.rings[r][j];
      const dirIR& m = s.rings[r][(n - j) % n];
      EXPECT_NEAR(d.delay[0], m.delay[1], 1e-9) << r << " " << j;
      double e = 0;
      for (std::size_t t = 0; t < d.h[0].size(); ++t)
        e += (d.h[0][t] - m.h[1][t]) * (d.h[0][t] - m.h[1][t]);
      EXPECT_LT(e, 1e-18 * energy(d.h[0])) << r << " " << j;
    }
  }
}

// Every ring direction between the sphere's measured ones is interpolated, delays included:
// going round the ear ring from ahead to the right, the left ear's delay grows step by step.
TEST(sofaSet, directionsBetweenMeasuredOnesAreInterpolated) {
  SKIP_WITHOUT_H5PY();
  const auto m = readSOFAFile(sphereFile().string());
  ASSERT_TRUE(m) << m.error().message;
  const auto d = deriveSet(*m, false, 2);
  ASSERT_TRUE(d) << d.error().message;
  // Directions on multiples of 15 degrees in azimuth and elevation are measured: the rings at
  // −30 and 30 (6 degrees apart) hold 12 of them, the ring at 0 (5 degrees) 24, the ring at 60
  // (10 degrees) 12, and the zenith.
  EXPECT_EQ(d->interpolated, gridDirections - (12 + 24 + 12 + 12 + 1));
  const auto& ear = d->set.rings[4];
  for (std::size_t j = 1; j <= 18; ++j) EXPECT_GT(ear[j].delay[0], ear[j - 1].delay[0]) << j;
  // The same for any number of workers, to the last bit.
  const auto one = deriveSet(*m, false, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(difference(d->set, one->set).db, -3000);
}

// The same measurements written another way give the same set.
TEST(sofaSet, otherWaysOfWritingTheSameMeasurements) {
  SKIP_WITHOUT_H5PY();
  const fs::path dir = sofaFolder() / "variants";
  ASSERT_TRUE(makeSOFA(dir, "--every-variant"));
  const auto plain = loadSOFAFile((dir / "plain.sofa").string());
  ASSERT_TRUE(plain) << plain.error().message;
  const struct {
    const char* variant;
    double maxDb;  // of the difference to the plain file's set
    double maxDelaySamples;  // largest difference of a delay
  } cases[] = {
      {"swapped", -3000, 0},  // receivers right ear first: the same numbers
      {"distances", -3000, 0},  // nearer measurements of every direction, left out
      // Positions as cartesian floats: the directions, and with them the interpolation's
      // weights, move by about 1e-7.
      {"cartesian", -120, 1e-6},
      // Responses advanced by 7 samples that Data.Delay gives back: the 7 samples lost were the
      // model's sinc pre-ringing, about 1e-4 of the peak.
      {"delays", -60, 0},
  };
  for (const auto& c : cases) {
    const auto got = loadSOFAFile((dir / (std::string(c.variant) + ".sofa")).string());
    ASSERT_TRUE(got) << c.variant << ": " << got.error().message;
    const setDifference d = difference((*plain)->stored, (*got)->stored);
    EXPECT_LE(d.db, c.maxDb) << c.variant;
    EXPECT_LE(d.delaySamples, c.maxDelaySamples) << c.variant;
  }
}

// The same head written at 44.1 kHz and at 96 kHz (512 taps) gives the set of the 48 kHz file:
// the difference is the band the resampler's transition and the generator's own band edge
// handle differently above 20 kHz.
TEST(sofaSet, theSetDoesNotDependOnTheFilesRate) {
  SKIP_WITHOUT_H5PY();
  for (const char* options : {"--rate 44100", "--rate 96000 --taps 512"}) {
    const fs::path p = sofaFolder() / "rate.sofa";
    ASSERT_TRUE(makeSOFA(p, options));
    const auto got = loadSOFAFile(p.string());
    ASSERT_TRUE(got) << options << ": " << got.error().message;
    const setDifference d = difference(sphere().stored, (*got)->stored);
    EXPECT_LT(d.db, -25) << options;
    EXPECT_LE(d.delaySamples, 0.25) << options;
  }
}

TEST(sofaSet, theEmbeddedSetHasItsOwnLabel) { EXPECT_EQ(hrtfLabel(nullptr), "KEMAR intégré"); }

}  // namespace valix
