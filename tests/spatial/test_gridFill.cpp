// Which measured directions make each direction of the renderer's rings.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "spatial/gridFill.h"
#include "spatial/storedGrid.h"

namespace valix {

namespace {

// A measured set with directions only (the fill reads no response).
measuredSet at(std::initializer_list<std::array<double, 3>> directions) {
  measuredSet m;
  for (const auto& [az, el, distance] : directions) {
    m.azimuthDeg.push_back(az);
    m.elevationDeg.push_back(el);
    m.distanceM.push_back(distance);
  }
  return m;
}

// Index of ring r's direction j in ring order.
std::size_t ringIndex(std::size_t r, std::size_t j) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < r; ++i) first += static_cast<std::size_t>(rendererRings[i].count);
  return first + j;
}

constexpr std::size_t ear = 4;  // the ring at elevation 0, 72 directions, 5 degrees apart

}  // namespace

TEST(gridFill, theRingsThemselvesAreTakenOneForOne) {
  measuredSet m;
  for (const ringSpec& ring : rendererRings)
    for (int j = ring.count - 1; j >= 0; --j) {  // another order than the rings'
      m.azimuthDeg.push_back(j * 360.0 / ring.count);
      m.elevationDeg.push_back(ring.elevationDeg);
      m.distanceM.push_back(1);
    }
  const auto grid = fillGrid(m);
  ASSERT_EQ(grid.size(), gridDirections);
  std::size_t first = 0;
  for (const ringSpec& ring : rendererRings) {
    const auto n = static_cast<std::size_t>(ring.count);
    for (std::size_t j = 0; j < n; ++j) {
      ASSERT_EQ(grid[first + j].size(), 1u);
      EXPECT_EQ(grid[first + j][0].measured, first + n - 1 - j);
      EXPECT_EQ(grid[first + j][0].weight, 1.0);
    }
    first += n;
  }
}

TEST(gridFill, aSingleDirectionMakesEveryOne) {
  const auto grid = fillGrid(at({{30, 10, 1}}));
  for (const auto& parts : grid) {
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].measured, 0u);
    EXPECT_DOUBLE_EQ(parts[0].weight, 1.0);
  }
}

// Four directions round the ear ring and both poles: between two of them, the three nearest are
// the two and a pole, and the other pole, as far as that one, sets the radius where shares end.
TEST(gridFill, betweenMeasuredDirectionsShepardWeightsFromTheThreeNearest) {
  const auto grid =
      fillGrid(at({{0, 0, 1}, {90, 0, 1}, {180, 0, 1}, {270, 0, 1}, {0, 90, 1}, {0, -90, 1}}));
  const double deg = std::numbers::pi / 180;
  const struct {
    std::size_t j;                  // on the ear ring, 5 degrees apart
    std::size_t near, far;          // the two measured neighbours on the ring
    double nearDeg, farDeg;         // their distances
  } cases[] = {
      {9, 0, 1, 45, 45},    // azimuth 45: halfway
      {1, 0, 1, 5, 85},     // azimuth 5
      {71, 0, 3, 5, 85},    // azimuth 355: across 0
      {37, 2, 3, 5, 85},    // azimuth 185
  };
  for (const auto& c : cases) {
    const auto& parts = grid[ringIndex(ear, c.j)];
    ASSERT_EQ(parts.size(), 2u) << c.j;  // the pole's share is 0: it is left out
    const double radius = 90 * deg;
    auto share = [&](double d) {
      const double s = (radius - d * deg) / (radius * d * deg);
      return s * s;
    };
    const double total = share(c.nearDeg) + share(c.farDeg);
    EXPECT_EQ(parts[0].measured, c.near) << c.j;
    EXPECT_NEAR(parts[0].weight, share(c.nearDeg) / total, 1e-12) << c.j;
    EXPECT_EQ(parts[1].measured, c.far) << c.j;
    EXPECT_NEAR(parts[1].weight, share(c.farDeg) / total, 1e-12) << c.j;
  }
  // On a measured direction, that direction alone; the zenith from every azimuth.
  ASSERT_EQ(grid[ringIndex(ear, 18)].size(), 1u);
  EXPECT_EQ(grid[ringIndex(ear, 18)][0].measured, 1u);
  ASSERT_EQ(grid.back().size(), 1u);
  EXPECT_EQ(grid.back()[0].measured, 4u);
}

TEST(gridFill, ofDirectionsMeasuredTwiceTheFartherCounts) {
  // Azimuth 90 near then far, azimuth 270 far then near; 359.9995 is azimuth 0 to the grid.
  const auto grid = fillGrid(at(
      {{90, 0, 0.5}, {90.0004, 0, 2}, {270, 0, 2}, {270, 0, 0.5}, {359.9995, 0, 1}, {0, 0, 0.2}}));
  EXPECT_EQ(grid[ringIndex(ear, 18)][0].measured, 1u);
  EXPECT_EQ(grid[ringIndex(ear, 54)][0].measured, 2u);
  EXPECT_EQ(grid[ringIndex(ear, 0)][0].measured, 4u);
  for (const auto& parts : grid)
    for (const sourceWeight& p : parts) {
      EXPECT_NE(p.measured, 0u);
      EXPECT_NE(p.measured, 3u);
      EXPECT_NE(p.measured, 5u);
    }
}

}  // namespace valix
