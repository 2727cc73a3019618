// The float copy of an HRTF set and its blends, as the 8D renderer uses them.
#include "spatial/hrtfFloats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "spatial/loadHRTF.h"
#include "tests/spatial/tinySet.h"

namespace valix {

namespace {

// Largest magnitude of the set's responses.
double largestResponse(const hrtfSet& set) {
  double m = 0;
  for (const auto& ring : set.rings)
    for (const dirIR& d : ring)
      for (const auto& h : d.h)
        for (double v : h) m = std::max(m, std::abs(v));
  return m;
}

TEST(hrtfFloats, blendFollowsTheDoubleLookup) {
  const struct {
    double az, el;
  } directions[] = {
      {15, 10},
      {2.5, 5},
      {359.9, 0},
      {-0.1, -35},
      {195, 85},  // between neighbours, rings
      {123.4, 90},
      {10, 95},
      {0, -90},
      {720, 20},               // zenith, clamped, wrapped
      {std::nan(""), std::nan("")},
      {77.7, 33.3},
  };
  // At 44.1 kHz the stored values are floats already; at 48 kHz the resampled ones are not.
  for (int rateHz : {44100, 48000}) {
    const hrtfSet set = loadHRTF(rateHz);
    const hrtfFloats floats = toFloats(set);
    // Up to four float products and their sum, each within half a float step of values no
    // larger than the largest response, on top of rounding the responses to floats.
    const double tol = 8 * std::ldexp(largestResponse(set), -24);
    dirIRf got;
    dirIR want;
    for (const auto& d : directions) {
      SCOPED_TRACE(testing::Message() << rateHz << " Hz " << d.az << "," << d.el);
      const directionBlend parts = set.blendOf(d.az, d.el);
      floats.blend(got, std::span(parts.part.data(), static_cast<std::size_t>(parts.count)));
      set.at(want, d.az, d.el);
      // The delays are summed in doubles in the same order as the double lookup's.
      EXPECT_EQ(got.delay, want.delay);
      for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(got.h[k].size(), std::size_t(set.taps));
        double worst = 0;
        for (int l = 0; l < set.taps; ++l)
          worst = std::max(worst, std::abs(got.h[k][l] - want.h[k][l]));
        EXPECT_LE(worst, tol) << "ear " << k;
      }
    }
  }
}

TEST(hrtfFloats, blendsUpToEightDirectionsOfAnyRing) {
  const hrtfSet s = tinySet();
  const hrtfFloats floats = toFloats(s);
  const struct {
    std::vector<blendPart> parts;
  } cases[] = {
      {{}},            // nothing: zeros
      {{{1, 0, 1.0}}},  // the second ring's one direction, after the first ring's four
      {{{0, 2, 0.5}, {1, 0, 0.25}, {0, 3, 0.25}}},
      // A rear blend's worth: two lookups of four, some directions in both.
      {{{0, 0, 0.125},
        {0, 1, 0.125},
        {0, 2, 0.125},
        {0, 3, 0.125},
        {1, 0, 0.125},
        {0, 3, 0.125},
        {1, 0, 0.125},
        {0, 1, 0.125}}},
  };
  dirIRf got;
  got.h[0].assign(7, 99.0f);  // wrong size and stale values: resized and overwritten
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parts.size());
    floats.blend(got, c.parts);
    for (int k = 0; k < 2; ++k) {
      double delay = 0;
      std::vector<float> h(3, 0.0f);
      for (const blendPart& p : c.parts) {
        const dirIR& d = s.rings[p.ring][p.index];
        delay += p.weight * d.delay[k];
        for (std::size_t l = 0; l < 3; ++l) h[l] += static_cast<float>(p.weight * d.h[k][l]);
      }
      EXPECT_EQ(got.delay[k], delay);
      EXPECT_EQ(got.h[k], h);
    }
  }
  // Sized records are written in place: the block loop allocates nothing.
  const float* left = got.h[0].data();
  floats.blend(got, cases[2].parts);
  EXPECT_EQ(got.h[0].data(), left);
}

}  // namespace

}  // namespace valix
