#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "analysis/beats.h"
#include "analysis/findTone.h"
#include "analysis/toneControls.h"

namespace valix {

namespace {

stereo silence(std::size_t frames) {
  stereo s;
  s.ch[0].assign(frames, 0.0);
  s.ch[1].assign(frames, 0.0);
  return s;
}

double peakOf(const channelData& x, std::size_t begin, std::size_t end) {
  double peak = 0;
  for (std::size_t j = begin; j < end; ++j) {
    peak = std::max(peak, double{std::abs(x[j])});
  }
  return peak;
}

// Upward zero crossings per second over [begin, end): the frequency of a clean sine.
double crossingRateHz(const channelData& x, std::size_t begin, std::size_t end, int rateHz) {
  std::size_t first = 0, last = 0, count = 0;
  for (std::size_t j = begin + 1; j < end; ++j) {
    if (x[j - 1] < 0 && x[j] >= 0) {
      if (count == 0) {
        first = j;
      }
      last = j;
      ++count;
    }
  }
  return static_cast<double>(count - 1) * rateHz / static_cast<double>(last - first);
}

TEST(AddBeats, BinauralPairOnSilence) {
  constexpr int rateHz = 44100;
  const std::size_t n = 10 * rateHz;
  stereo track = silence(n);
  addBeats(rateHz, 432, 6, 0.08, track);
  const double frequencyHz[2] = {432, 438};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const auto& x = track.ch[c];
    // Full level from 2 s to 8 s: the sampled peak of a 438 Hz sine comes within
    // 1 − cos(π · 438 / 44100) ≈ 5e-4 of its amplitude.
    EXPECT_LE(peakOf(x, 2 * rateHz, 8 * rateHz), 0.08);
    EXPECT_GE(peakOf(x, 2 * rateHz, 8 * rateHz), 0.08 * (1 - 5e-4));
    // Counting crossings over 6 s pins the frequency to within one cycle in 6 s.
    EXPECT_NEAR(crossingRateHz(x, 2 * rateHz, 8 * rateHz, rateHz), frequencyHz[c], 0.2);
    // Ramps: silent at both ends, half level after one second (peak over a 10 ms window).
    EXPECT_EQ(x.front(), 0.0);
    EXPECT_EQ(x.back(), 0.0);
    EXPECT_NEAR(peakOf(x, rateHz - 441, rateHz + 441), 0.04, 0.0005);
    EXPECT_NEAR(peakOf(x, 9 * rateHz - 441, 9 * rateHz + 441), 0.04, 0.0005);
    EXPECT_LT(peakOf(x, 0, rateHz / 100), 0.0005);
  }
}

// With rate 1000 Hz and a 250 Hz carrier the sine is exactly 1 on frames 1, 5, 9, …, so
// those frames read the envelope directly.
TEST(AddBeats, RampIsTwoSecondsOrHalfTheTrack) {
  constexpr int rateHz = 1000;
  struct rampCase {
    std::size_t frames;
    double rampFrames;
  };
  const rampCase cases[] = {{10000, 2000}, {4000, 2000}, {3000, 1500}, {2001, 1000.5}};
  for (const rampCase& c : cases) {
    SCOPED_TRACE(c.frames);
    stereo track = silence(c.frames);
    addBeats(rateHz, 250, 0, 0.1, track);
    for (std::size_t j = 1; j < c.frames; j += 4) {
      const double edge = static_cast<double>(std::min(j, c.frames - 1 - j));
      // sin(π/2 + 2πm) is 1 to within a few ulps of its argument; the stored sample is rounded
      // to 32 bits (half an ulp, under 4e-9 below 0.125).
      EXPECT_NEAR(track.ch[0][j], 0.1 * std::min(1.0, edge / c.rampFrames), 4e-9);
    }
  }
}

// The sines come from tabled offsets between exact phases: over an hour (phases of millions of
// radians) every sample stays within one unit in the last place of its float (1.5e-8 below
// 0.25) of the sine of its own phase. The length ends inside a block.
TEST(AddBeats, SinesFollowTheirPhaseOverAnHour) {
  constexpr int rateHz = 1000;
  const std::size_t n = 3600 * rateHz + 517;
  stereo track = silence(n);
  addBeats(rateHz, 136.1, 7.3, 0.2, track);
  const double frequencyHz[2] = {136.1, 143.4};
  const double rampFrames = 2.0 * rateHz;
  double worst = 0;
  for (int c = 0; c < 2; ++c) {
    for (std::size_t j = 0; j < n; ++j) {
      const double envelope =
          std::min(1.0, static_cast<double>(std::min(j, n - 1 - j)) / rampFrames);
      const double sine =
          std::sin(2 * std::numbers::pi * frequencyHz[c] * static_cast<double>(j) / rateHz);
      worst = std::max(worst, std::abs(track.ch[c][j] - sine * envelope * 0.2));
    }
  }
  EXPECT_LE(worst, 1.5e-8);
}

TEST(AddBeats, ZeroBeatGivesIdenticalChannels) {
  stereo track = silence(48000 * 5);
  addBeats(48000, 200, 0, 0.3, track);
  EXPECT_EQ(track.ch[0], track.ch[1]);
  EXPECT_GT(peakOf(track.ch[0], 0, track.frames()), 0.29);
}

TEST(AddBeats, AddsToMusicAndScalesMixBackToCeiling) {
  constexpr int rateHz = 44100;
  const std::size_t n = 6 * rateHz;
  stereo music = silence(n);
  for (std::size_t j = 0; j < n; ++j) {
    music.ch[0][j] = static_cast<float>(
        0.88 * std::sin(2 * std::numbers::pi * 300 * static_cast<double>(j) / rateHz));
    music.ch[1][j] = 0.5f * music.ch[0][j];
  }
  stereo tonesOnly = silence(n);
  addBeats(rateHz, 300, 0, 0.05, tonesOnly);  // below the ceiling: no scaling
  stereo mixed = music;
  addBeats(rateHz, 300, 0, 0.05, mixed);
  const double peak = std::max(peakOf(mixed.ch[0], 0, n), peakOf(mixed.ch[1], 0, n));
  // The scaled peak is stored in 32 bits: within half an ulp (3e-8) of the ceiling.
  EXPECT_NEAR(peak, peakCeiling, 3e-8);
  // The whole mix, tone included, went down by one common factor.
  double unscaledPeak = 0;
  for (int c = 0; c < 2; ++c) {
    for (std::size_t j = 0; j < n; ++j) {
      unscaledPeak = std::max(unscaledPeak, std::abs(double{music.ch[c][j]} + tonesOnly.ch[c][j]));
    }
  }
  ASSERT_GT(unscaledPeak, peakCeiling);
  const double scale = peakCeiling / unscaledPeak;
  for (int c = 0; c < 2; ++c) {
    for (std::size_t j = 0; j < n; j += 101) {
      // Stored samples round to 32 bits after the addition, after the scaling and in the tones
      // alone: three half ulps, 1e-7 at most below 1.
      EXPECT_NEAR(mixed.ch[c][j], (double{music.ch[c][j]} + tonesOnly.ch[c][j]) * scale, 1e-7);
    }
  }
}

// What the result check will read: a 0.05 tone is 20·log10(0.05) = −26.02 dB as a tone level.
// The Hann window reads a tone between two bins up to 1.42 dB low; the middle of a 10 s track
// is at full level, away from the ramps.
TEST(AddBeats, ToneCheckReadsAddedTones) {
  constexpr int rateHz = 44100;
  stereo track = silence(10 * rateHz);
  addBeats(rateHz, 432, 6, 0.05, track);
  const double expectedHz[2] = {432, 438};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const toneReading reading = findTone(track.ch[c], rateHz, expectedHz[c]);
    EXPECT_NEAR(reading.hz, expectedHz[c], 0.05);
    EXPECT_LE(reading.db, -26.02 + 0.01);
    EXPECT_GE(reading.db, -26.02 - 1.43);
  }
}

}  // namespace

}  // namespace valix
