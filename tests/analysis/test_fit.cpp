#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "analysis/fit.h"
#include "audio/heldCopy.h"

namespace valix {

namespace {

// The fitted track read whole, through the workers, as the render reads it.
stereo fit(int rateHz, double seconds, stereo track) {
  const fittedTrack fitted(rateHz, seconds, std::move(track));
  result<stereo> whole = heldCopy(fitted);
  EXPECT_TRUE(whole.has_value());
  return whole ? std::move(*whole) : stereo{};
}

// A track whose every frame is recognisable and loud enough never to count as silence:
// values in 0.1 … 0.9 from a fractional sequence, the right channel a different one.
stereo numbered(std::size_t frames) {
  stereo s;
  for (int c = 0; c < 2; ++c) {
    s.ch[c].resize(frames);
    const double step = c == 0 ? 0.6180339887498949 : 0.4142135623730951;
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      s.ch[c][i] = static_cast<float>(0.1 + 0.8 * phase);
      phase += step;
      if (phase >= 1) phase -= 1;
    }
  }
  return s;
}

struct loopCase {
  const char* name;
  int rateHz;
  double inSec;
  double outSec;
  std::size_t crossfade;  // expected X, frames
  std::size_t fade;       // expected fade-out, frames
};

// Checks every frame of a looped result against the body it repeats: plain copies between the
// crossfades, constant-power mixes of the two passes inside them, the linear fade at the end.
TEST(Fit, RepeatsAShortTrackWithCrossfades) {
  const loopCase cases[] = {
      // X = 2.5 s (a quarter of the loop), passes every 7.5 s, fade over 7.5 s (n ÷ 4).
      {"10 s to 30 s", 44100, 10, 30, 110250, 330750},
      // X capped at 6 s, passes every 54 s, fade capped at 10 s. At 8 kHz rather than 44.1 kHz
      // to keep the result at 77 MB instead of 423 MB; the arithmetic is the same in frames.
      {"60 s to 600 s", 8000, 60, 600, 48000, 80000},
      // A loop of 7 frames: X = 1 and a fade-out of a quarter of the result.
      {"7 frames to 20", 10, 0.7, 2, 1, 5},
  };
  for (const loopCase& c : cases) {
    const stereo in = numbered(static_cast<std::size_t>(c.inSec * c.rateHz));
    const stereo out = fit(c.rateHz, c.outSec, in);
    const auto n = static_cast<std::size_t>(c.outSec * c.rateHz);
    const std::size_t length = in.frames(), step = length - c.crossfade;
    ASSERT_EQ(out.frames(), n) << c.name;
    ASSERT_EQ(out.ch[1].size(), n) << c.name;
    for (int ch = 0; ch < 2; ++ch) {
      const channelData& body = in.ch[ch];
      std::size_t mismatches = 0;
      for (std::size_t i = 0; i < n; ++i) {
        // The latest pass to reach frame i; a pass starts only while the previous one ends
        // before n (in the 600 s case the eleventh pass ends exactly at n: no twelfth).
        std::size_t pass = i / step;
        if (pass > 0 && pass * step + c.crossfade >= n) --pass;
        const std::size_t k = i - pass * step;
        double expect = body[k];
        if (pass > 0 && k < c.crossfade) {
          const double theta = (static_cast<double>(k) + 0.5) * (std::numbers::pi / 2) /
                               static_cast<double>(c.crossfade);
          expect = std::cos(theta) * body[k + step] + std::sin(theta) * body[k];
        }
        if (i >= n - c.fade) expect *= static_cast<double>(n - 1 - i) / static_cast<double>(c.fade);
        // The same products in the same order, each result stored in 32 bits: the crossfade
        // and the fade round once each, half an ulp (6e-8 below 2) apiece.
        if (std::fabs(out.ch[ch][i] - expect) > 1.2e-7) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0u) << c.name << " channel " << ch;
    }
    EXPECT_EQ(out.ch[0][n - 1], 0) << c.name;
  }
}

TEST(Fit, LongerTrackIsCutAndFadesOut) {
  // 20 minutes to 15 at 8 kHz: the first 15 minutes, the last 10 s faded.
  constexpr int kRateHz = 8000;
  const stereo in = numbered(20 * 60 * kRateHz);
  const stereo out = fit(kRateHz, 15 * 60, in);
  const std::size_t n = 15 * 60 * kRateHz, fade = 10 * kRateHz;
  ASSERT_EQ(out.frames(), n);
  ASSERT_EQ(in.frames(), 20u * 60 * kRateHz);  // the input is not changed
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_TRUE(std::equal(out.ch[ch].begin(), out.ch[ch].end() - fade, in.ch[ch].begin()));
    EXPECT_EQ(out.ch[ch][n - fade],
              static_cast<float>(in.ch[ch][n - fade] * ((fade - 1.0) / fade)));
    EXPECT_EQ(out.ch[ch][n - 2], static_cast<float>(in.ch[ch][n - 2] * (1.0 / fade)));
    EXPECT_EQ(out.ch[ch][n - 1], 0);
  }
  // Exactly the asked length: nothing but the fade-out, silence included (no trimming).
  stereo quietStart = numbered(100);
  quietStart.ch[0][0] = quietStart.ch[1][0] = 0;
  const stereo same = fit(10, 10, quietStart);
  EXPECT_EQ(same.frames(), 100u);
  EXPECT_EQ(same.ch[0][0], 0);
  EXPECT_EQ(same.ch[1][50], quietStart.ch[1][50]);
  EXPECT_EQ(same.ch[1][99 - 20], static_cast<float>(quietStart.ch[1][99 - 20] * (20.0 / 25)));
}

TEST(Fit, LoopsOnlyTheSoundingPart) {
  constexpr int kRateHz = 1000;
  // 1 s of near-silence, 3 s of sound, 0.5 s of near-silence. In the sound one channel at a
  // time is quiet: silence needs both channels below 0.003.
  stereo in = numbered(4500);
  for (std::size_t i = 0; i < 4500; ++i) {
    const bool quiet = i < 1000 || i >= 4000;
    if (quiet) in.ch[0][i] = in.ch[1][i] = (i % 2 ? 0.0029f : -0.0029f);
  }
  in.ch[0][1000] = 0.001f;
  in.ch[1][3999] = -0.002f;
  const stereo out = fit(kRateHz, 20, in);
  ASSERT_EQ(out.frames(), 20000u);
  // Body = frames 1000 … 3999 (3000), X = 750, passes every 2250 frames.
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(out.ch[ch][0], in.ch[ch][1000]);
    EXPECT_EQ(out.ch[ch][2249], in.ch[ch][3249]);
    EXPECT_EQ(out.ch[ch][3000], in.ch[ch][1000 + 750]);
    EXPECT_EQ(out.ch[ch][2250 + 2250 + 800], in.ch[ch][1000 + 800]);
  }
}

TEST(Fit, UnderASecondOfSoundRepeatsTheWholeTrack) {
  // A half-second click in the middle of 4.5 s of digital silence: the loop is the whole track.
  constexpr int kRateHz = 1000;
  stereo in;
  for (auto& c : in.ch) c.assign(4500, 0.0);
  for (std::size_t i = 2000; i < 2500; ++i) in.ch[0][i] = in.ch[1][i] = 0.5;
  const stereo out = fit(kRateHz, 12, in);
  ASSERT_EQ(out.frames(), 12000u);
  // X = 1125, passes every 3375 frames: the click comes back at 2000, 5375 and 8750; the
  // fade-out covers the last 3000 frames, from 9000 on.
  for (std::size_t start : {2000u, 5375u, 8750u}) {
    EXPECT_EQ(out.ch[0][start - 1], 0) << start;
    EXPECT_EQ(out.ch[0][start], 0.5) << start;
    EXPECT_EQ(out.ch[1][std::min<std::size_t>(start + 499, 8999)], 0.5) << start;
    EXPECT_EQ(out.ch[1][start + 500], 0) << start;
  }
}

// The render reads the fitted track in stretches from several workers: a stretch that starts
// anywhere (in a pass, in a crossfade, in the fade-out, past the end) reads the frames of the
// whole, and silence past its end.
TEST(Fit, StretchesReadAnywhereGiveTheWhole) {
  constexpr int kRateHz = 1000;
  const fittedTrack fitted(kRateHz, 30, numbered(7000));
  const stereo whole = fit(kRateHz, 30, numbered(7000));
  ASSERT_EQ(fitted.frames(), 30000u);
  std::vector<float> left(4000), right(4000);
  for (std::size_t begin : {0u, 1u, 5249u, 5250u, 6999u, 7000u, 12333u, 22499u, 29999u, 30000u}) {
    for (std::size_t count : {1u, 1750u, 4000u}) {
      fitted.read(begin, count, left.data(), right.data());
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = begin + k;
        const float wantLeft = j < whole.frames() ? whole.ch[0][j] : 0.0f;
        const float wantRight = j < whole.frames() ? whole.ch[1][j] : 0.0f;
        ASSERT_EQ(left[k], wantLeft) << begin << " + " << k;
        ASSERT_EQ(right[k], wantRight) << begin << " + " << k;
      }
    }
  }
}

TEST(Fit, NothingToDoGivesTheTrackBack) {
  const stereo in = numbered(50);
  struct trivialCase {
    int rateHz;
    double seconds;
  };
  for (const trivialCase& c :
       {trivialCase{44100, 0}, trivialCase{44100, 1e-5}, trivialCase{44100, -3}, trivialCase{0, 10},
        trivialCase{44100, std::nan("")}}) {
    const stereo out = fit(c.rateHz, c.seconds, in);
    EXPECT_EQ(out.ch, in.ch) << c.seconds;
  }
  const stereo empty = fit(44100, 30, stereo{});
  EXPECT_EQ(empty.frames(), 0u);
  EXPECT_EQ(empty.ch[1].size(), 0u);
}

}  // namespace

}  // namespace valix
