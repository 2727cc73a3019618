// Lookup (`at`) and placement (`place`) of an HRTF set.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/biquad.h"
#include "spatial/loadHRTF.h"
#include "tests/spatial/tinySet.h"

namespace valix {

namespace {

const hrtfSet& builtIn() {
  static const hrtfSet set = loadHRTF(44100);
  return set;
}

// Index of the ring at elevation el in the built-in set.
std::size_t ringAt(double el) { return static_cast<std::size_t>((el + 40) / 10); }

// weights × directions, summed in the given order: what a blend must give.
dirIR blend(const std::vector<std::pair<const dirIR*, double>>& parts, int taps) {
  dirIR d;
  for (auto& h : d.h) h.assign(static_cast<std::size_t>(taps), 0.0);
  for (const auto& [dir, w] : parts)
    for (int k = 0; k < 2; ++k) {
      d.delay[k] += w * dir->delay[k];
      for (int m = 0; m < taps; ++m) d.h[k][m] += w * dir->h[k][m];
    }
  return d;
}

void expectNear(const dirIR& got, const dirIR& want, double tol) {
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(got.delay[k], want.delay[k], tol);
    ASSERT_EQ(got.h[k].size(), want.h[k].size());
    for (std::size_t m = 0; m < got.h[k].size(); ++m)
      EXPECT_NEAR(got.h[k][m], want.h[k][m], tol) << k << ":" << m;
  }
}

TEST(hrtfAt, measuredDirectionsComeBackExactly) {
  const struct {
    double az, el;
    double ringEl;
    std::size_t j;
  } cases[] = {
      {15, 10, 10, 3},    {0, 0, 0, 0},      {270, 0, 0, 54},    {-90, 0, 0, 54},   // wraps
      {720, 0, 0, 0},     {-360, 20, 20, 0}, {90, -40, -40, 14}, {0, -90, -40, 0},  // clamped
      {123.4, 90, 90, 0}, {10, 95, 90, 0},
  };
  const hrtfSet& set = builtIn();
  dirIR out;
  for (const auto& c : cases) {
    set.at(out, c.az, c.el);
    const auto& ring = set.rings[ringAt(c.ringEl)];
    const dirIR& want = ring[c.j];
    EXPECT_EQ(out.delay, want.delay) << c.az << "," << c.el;
    EXPECT_EQ(out.h, want.h) << c.az << "," << c.el;
  }
}

TEST(hrtfAt, blendsNeighboursLinearly) {
  const hrtfSet& set = builtIn();
  const auto& r0 = set.rings[ringAt(0)];
  const auto& r10 = set.rings[ringAt(10)];
  const auto& r80 = set.rings[ringAt(80)];
  const auto& r90 = set.rings[ringAt(90)];
  const auto& r50 = set.rings[ringAt(50)];
  const struct {
    double az, el;
    dirIR want;
  } cases[] = {
      {2.5, 0, blend({{&r0[0], 0.5}, {&r0[1], 0.5}}, set.taps)},
      {0, 5, blend({{&r0[0], 0.5}, {&r10[0], 0.5}}, set.taps)},
      {2.5, 5, blend({{&r0[0], 0.25}, {&r0[1], 0.25}, {&r10[0], 0.25}, {&r10[1], 0.25}}, set.taps)},
      // 72·359.9/360 = 71.98: direction 71 keeps 2 %, direction 0 takes 98 %.
      {359.9, 0, blend({{&r0[71], 0.02}, {&r0[0], 0.98}}, set.taps)},
      {-0.1, 0, blend({{&r0[71], 0.02}, {&r0[0], 0.98}}, set.taps)},
      // Between the two top rings; the zenith counts once whatever the azimuth.
      {195, 85, blend({{&r80[6], 0.25}, {&r80[7], 0.25}, {&r90[0], 0.5}}, set.taps)},
      // 45 directions of 8 degrees: 180 is halfway between 22 and 23.
      {180, 50, blend({{&r50[22], 0.5}, {&r50[23], 0.5}}, set.taps)},
  };
  dirIR out;
  for (const auto& c : cases) {
    set.at(out, c.az, c.el);
    // Weights like 0.98 are not exact in binary: a few rounding steps on values below 4.
    SCOPED_TRACE(testing::Message() << c.az << "," << c.el);
    expectNear(out, c.want, 1e-12);
  }
}

TEST(hrtfAt, reusesSizedArraysAndResizesOthers) {
  const hrtfSet& set = builtIn();
  dirIR out;
  out.h[0].assign(3, 7.0);
  out.h[1].assign(500, 7.0);
  set.at(out, 40, 20);
  ASSERT_EQ(out.h[0].size(), std::size_t(set.taps));
  ASSERT_EQ(out.h[1].size(), std::size_t(set.taps));
  const double* left = out.h[0].data();
  const double* right = out.h[1].data();
  set.at(out, 15, 10);
  EXPECT_EQ(out.h[0].data(), left);
  EXPECT_EQ(out.h[1].data(), right);
  EXPECT_EQ(out.h, set.rings[ringAt(10)][3].h);  // nothing left over from the earlier lookup
}

TEST(hrtfAt, notANumberFallsBackToAhead) {
  const hrtfSet& set = builtIn();
  dirIR out;
  set.at(out, std::nan(""), std::nan(""));
  EXPECT_EQ(out.h, set.rings[ringAt(0)][0].h);
}

// Both ears n samples of value v.
std::array<std::vector<double>, 2> filled(std::size_t n, double v) {
  return {std::vector<double>(n, v), std::vector<double>(n, v)};
}

TEST(hrtfPlace, splitsEachTapBetweenTwoSamples) {
  const hrtfSet s = tinySet();
  const struct {
    double az, gain, delay;
    std::size_t length;
  } cases[] = {
      {0, 1, 0, 12},       // integer onset 1 on the left, 2.25 on the right
      {90, 0.5, 1.5, 12},  // left 3.5, right 4.75
      {0, 2, 7.25, 12},    // pushes taps past the end: left 8.25, right 9.5
      {0, 1, 9, 12},       // left onset 10: only its first tap fits (11 < 12)
      {0, 1, 0.5, 0},      // empty output
  };
  for (const auto& c : cases) {
    auto out = filled(c.length, 0.0);
    s.place(out, c.az, 0, c.gain, c.delay, 0);
    const dirIR& d = s.rings[0][static_cast<std::size_t>(c.az / 90)];
    for (int k = 0; k < 2; ++k) {
      std::vector<double> want(c.length, 0.0);
      const double g = d.delay[k] + c.delay;
      const std::size_t i0 = static_cast<std::size_t>(std::floor(g));
      const double f = g - std::floor(g);
      for (std::size_t m = 0; m < 3; ++m)
        if (i0 + m + 1 < c.length) {
          want[i0 + m] += (1 - f) * c.gain * d.h[k][m];
          want[i0 + m + 1] += f * c.gain * d.h[k][m];
        }
      EXPECT_EQ(out[k], want) << "az " << c.az << " delay " << c.delay << " ear " << k;
    }
  }
}

TEST(hrtfPlace, integerDelayNeverReachesTheLastSample) {
  const hrtfSet s = tinySet();
  auto out = filled(5, 0.0);
  s.place(out, 90, 90, 1, 0, 0);  // zenith: both ears onset 0, taps [1, 1, 1]
  s.place(out, 90, 90, 1, 2, 0);  // onset 2: the tap aimed at sample 4 is dropped
  EXPECT_EQ(out[0], (std::vector<double>{1, 1, 2, 1, 0}));
  EXPECT_EQ(out[1], out[0]);
}

TEST(hrtfPlace, addsIntoWhatIsThere) {
  const hrtfSet s = tinySet();
  auto out = filled(8, 1.0);
  s.place(out, 0, 90, 1, 0, 0);
  EXPECT_EQ(out[0], (std::vector<double>{2, 2, 2, 1, 1, 1, 1, 1}));
}

TEST(hrtfPlace, lowPassKeepsItsRinging) {
  const hrtfSet s = tinySet();
  auto out = filled(200, 0.0);
  s.place(out, 0, 90, 0.5, 3, 2000);
  std::vector<double> padded(3 + 64, 0.0);
  padded[0] = padded[1] = padded[2] = 1;
  const std::vector<double> lp = lowpass(padded, 48000, 2000);
  for (std::size_t i = 0; i < 200; ++i) {
    const double want = (i >= 3 && i < 3 + lp.size()) ? 0.5 * lp[i - 3] : 0.0;
    EXPECT_EQ(out[0][i], want) << i;
  }
  EXPECT_NE(out[0][3 + 66], 0.0);  // the ringing reaches past the 3 taps
}

TEST(hrtfPlace, unusableDelaysAddNothingOutside) {
  const hrtfSet s = tinySet();
  auto out = filled(6, 0.0);
  s.place(out, 0, 90, 1, 1e300, 0);
  s.place(out, 0, 90, 1, std::nan(""), 0);
  EXPECT_EQ(out[0], std::vector<double>(6, 0.0));
  // A negative extra delay counts as none: the response starts at its own onset.
  s.place(out, 0, 90, 1, -4, 0);
  EXPECT_EQ(out[0], (std::vector<double>{1, 1, 1, 0, 0, 0}));
}

}  // namespace

}  // namespace valix
