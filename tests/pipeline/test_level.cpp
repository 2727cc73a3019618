#include <gtest/gtest.h>

#include <cmath>

#include "analysis/loudness.h"
#include "pipeline/level.h"
#include "tests/loudnessTools.h"

namespace valix {

namespace {

constexpr int rateHz = 44100;

// Ten seconds of clicks: one full-scale sample every half second, the true peak far above the
// loudness, so that no gain can bring it near a loud target.
stereo clicks() {
  stereo x;
  for (auto& channel : x.ch) {
    channel.assign(10 * rateHz, 0.0f);
    for (std::size_t i = rateHz / 4; i < channel.size(); i += rateHz / 2) channel[i] = 0.5f;
  }
  return x;
}

}  // namespace

// A target within reach is reached; one beyond the true-peak ceiling stops at the ceiling. The
// figures given are those that the scaled signal measures, within 0.01 (the float rounding of
// the scaled samples, 1e-7 of each, and nothing else).
TEST(level, targetReachedOrStoppedAtTheCeiling) {
  const struct {
    const char* name;
    stereo x;
    double targetLufs;
    bool ceiling;
  } cases[] = {
      {"quiet noise raised", pinkNoise(10 * rateHz, -35, 1), -14, false},
      {"loud noise lowered", pinkNoise(10 * rateHz, -12, 2), -23, false},
      {"clicks stop at the ceiling", clicks(), -5, true},
  };
  for (const auto& c : cases) {
    stereo x = c.x;
    const auto before = measureLoudness(rateHz, x);
    ASSERT_TRUE(before);
    const auto level = setLevel(rateHz, x, c.targetLufs);
    ASSERT_TRUE(level) << c.name;
    EXPECT_EQ(level->ceilingReached, c.ceiling) << c.name;
    ASSERT_EQ(level->targetLufs, c.targetLufs);
    const auto after = measureLoudness(rateHz, x);
    ASSERT_TRUE(after);
    EXPECT_NEAR(level->measured.integratedLufs, after->integratedLufs, 0.01) << c.name;
    EXPECT_NEAR(level->measured.truePeakDbtp, after->truePeakDbtp, 0.01) << c.name;
    EXPECT_NEAR(level->measured.rangeLu, after->rangeLu, 0.01) << c.name;
    EXPECT_NEAR(after->integratedLufs - before->integratedLufs, level->gainDb, 0.01) << c.name;
    if (c.ceiling) {
      EXPECT_NEAR(after->truePeakDbtp, truePeakCeilingDbtp, 0.01) << c.name;
      EXPECT_LT(after->integratedLufs, c.targetLufs - 1) << c.name;
    } else {
      EXPECT_NEAR(after->integratedLufs, c.targetLufs, 0.01) << c.name;
      EXPECT_LT(after->truePeakDbtp, truePeakCeilingDbtp) << c.name;
    }
  }
}

// Without a target the signal is only measured; silence cannot be brought to any loudness and
// keeps its samples.
TEST(level, noTargetOrSilenceLeavesTheSamples) {
  const stereo noise = pinkNoise(3 * rateHz, -20, 4);
  stereo silence;
  silence.ch[0].assign(3 * rateHz, 0.0f);
  silence.ch[1].assign(3 * rateHz, 0.0f);
  const struct {
    stereo x;
    std::optional<double> targetLufs;
  } cases[] = {{noise, std::nullopt}, {silence, -14.0}};
  for (const auto& c : cases) {
    stereo x = c.x;
    const auto level = setLevel(rateHz, x, c.targetLufs);
    ASSERT_TRUE(level);
    EXPECT_TRUE(x.ch == c.x.ch);
    EXPECT_EQ(level->gainDb, 0);
    EXPECT_FALSE(level->ceilingReached);
  }
}

// ReplayGain 2.0 refers to -18 LUFS; the peak is the true peak as an amplitude.
TEST(level, gainTagsOfTheReachedLevel) {
  levelled level;
  level.measured.integratedLufs = -14;
  level.measured.truePeakDbtp = -1;
  const gainTags gain = gainTagsOf(level);
  EXPECT_DOUBLE_EQ(gain.trackGainDb, -4);
  EXPECT_NEAR(gain.trackPeak, 0.891251, 1e-6);
}

}  // namespace valix
