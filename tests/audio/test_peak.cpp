#include "audio/peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace valix {

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct peakCase {
  const char* name;
  std::vector<float> samples;
  double peak;  // NaN: an overflow must be reported
};

TEST(peakOf, largestMagnitudeOrNaNOnOverflow) {
  // Nine and more samples run through the eight lanes and the tail; the extreme value sits in
  // either part.
  const peakCase cases[] = {
      {"empty", {}, 0},
      {"silence", {0, 0, 0}, 0},
      {"negative peak in the tail", {0.1f, 0.2f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, -0.7f}, 0.7f},
      {"peak in a lane", {0.1f, -0.9f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.2f}, 0.9f},
      {"beyond full scale", {3.5f, -1}, 3.5},
      {"largest finite value",
       {std::numeric_limits<float>::max(), 0},
       std::numeric_limits<float>::max()},
      {"infinity in a lane", {0, 0, inf, 0, 0, 0, 0, 0, 0.5f}, NAN},
      {"negative infinity in the tail", {0, 0, 0, 0, 0, 0, 0, 0, -inf}, NAN},
      {"NaN in a lane, where a maximum would hide it", {0.5f, nan, 0, 0, 0, 0, 0, 0}, NAN},
      {"NaN alone", {nan}, NAN},
  };
  for (const auto& c : cases) {
    const double got = peakOf(c.samples);
    if (std::isnan(c.peak))
      EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.peak) << c.name;
  }
}

}  // namespace

}  // namespace valix
