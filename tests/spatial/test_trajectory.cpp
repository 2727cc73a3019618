#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "spatial/opts.h"
#include "spatial/trajectory.h"

namespace valix {

namespace {

constexpr double pi = std::numbers::pi;
// The positions come from a handful of sin/cos/asin evaluations of angles of a few radians:
// rounding stays within a few 1e-13 degrees.
constexpr double tolDeg = 1e-9;

opts pathOpts(const std::string& path, double dir, double elev) {
  opts o = defaultOpts();
  o.path = path;
  o.dir = dir;
  o.elev = elev;
  o.turn = 12;
  return o;
}

// Seconds at which the path's phase x = 2π·t/turn takes the given value.
double atPhase(double x, const opts& o) { return x * o.turn / (2 * pi); }

struct pointCase {
  const char* path;
  double dir;
  double elev;
  double x;  // phase, radians
  double azimuthDeg;
  double elevationDeg;
  double back;
};

class pathPoints : public testing::TestWithParam<pointCase> {};

TEST_P(pathPoints, matchTheGeometryOfEachPath) {
  const pointCase& c = GetParam();
  const opts o = pathOpts(c.path, c.dir, c.elev);
  const pathPoint p = trajectory(atPhase(c.x, o), o);
  EXPECT_NEAR(p.azimuthDeg, c.azimuthDeg, tolDeg);
  EXPECT_NEAR(p.elevationDeg, c.elevationDeg, tolDeg);
  EXPECT_NEAR(p.back, c.back, tolDeg);
}

INSTANTIATE_TEST_SUITE_P(
    trajectory, pathPoints,
    testing::Values(
        // Every path starts straight ahead at ear level.
        pointCase{"sphere", 1, 40, 0, 0, 0, 0}, pointCase{"cercle", 1, 40, 0, 0, 0, 0},
        pointCase{"huit", 1, 40, 0, 0, 0, 0}, pointCase{"vertical", 1, 40, 0, 0, 0, 0},
        pointCase{"vertical", -1, 40, 0, 0, 0, 0},
        // Circle: a quarter turn is 90 degrees, clockwise for dir 1, slower and reversed with dir.
        pointCase{"cercle", 1, 40, pi / 2, 90, 0, 0},
        pointCase{"cercle", -1, 40, pi / 2, -90, 0, 0}, pointCase{"cercle", 0.5, 40, pi, 90, 0, 0},
        pointCase{"cercle", 1, 40, 3 * pi, 540, 0, 0},
        // dir 0 stops the circling; the sphere still rises (sin 1.5·(π/3) = 1).
        pointCase{"cercle", 0, 40, 1.3, 0, 0, 0}, pointCase{"sphere", 0, 40, pi / 3, 0, 40, 0},
        // Sphere: one and a half rise-and-fall cycles per tour, never below the lowest ring.
        pointCase{"sphere", 1, 40, pi / 3, 60, 40, 0}, pointCase{"sphere", 1, 20, pi, 180, -20, 0},
        pointCase{"sphere", 1, 80, pi, 180, -40, 0},
        pointCase{"sphere", -1, 30, 2 * pi / 3, -120, 0, 0},
        // Figure of eight: full swing at a quarter turn, at its top on the way out.
        pointCase{"huit", 1, 40, pi / 2, 150, 0, 0}, pointCase{"huit", -1, 40, pi / 2, -150, 0, 0},
        pointCase{"huit", 1, 40, pi / 4, 75 * std::numbers::sqrt2, 40, 0},
        pointCase{"huit", 1, 40, 3 * pi / 4, 75 * std::numbers::sqrt2, -40, 0},
        pointCase{"huit", 1, 40, 3 * pi / 2, -150, 0, 0},
        // Vertical loop: over the head, behind at ear level, below; the rear through the blend.
        pointCase{"vertical", 1, 40, pi / 2, 0, 90, 0.5}, pointCase{"vertical", 1, 40, pi, 0, 0, 1},
        pointCase{"vertical", 1, 40, 3 * pi / 2, 0, -40, 0.5},
        pointCase{"vertical", 1, 40, pi / 3, 0, 60, 0},
        pointCase{"vertical", 1, 40, 2 * pi / 3, 0, 60, 1},
        // Between the thresholds the blend follows cos x linearly: 0.5 at cos x = 0.
        pointCase{"vertical", 1, 40, 5 * pi / 12, 0, 75, 0.5 - std::cos(5 * pi / 12)},
        pointCase{"vertical", -1, 40, pi / 2, 0, -40, 0.5},
        pointCase{"vertical", 1, 40, 4 * pi / 3, 0, -60 * 4.0 / 9, 1}));

TEST(trajectory, sphereNeverGoesBelowTheLowestRing) {
  const opts o = pathOpts("sphere", 1, 80);
  double lowest = 0;
  for (int i = 0; i <= 2400; ++i) lowest = std::min(lowest, trajectory(i * 0.01, o).elevationDeg);
  EXPECT_EQ(lowest, -40);
}

TEST(trajectory, sphereRepeatsEveryTwoTours) {
  const opts o = pathOpts("sphere", 1, 40);
  for (double t : {0.7, 3.1, 10.0}) {
    const pathPoint a = trajectory(t, o);
    const pathPoint b = trajectory(t + 2 * o.turn, o);
    EXPECT_NEAR(std::fmod(b.azimuthDeg - a.azimuthDeg, 360.0), 0, tolDeg);
    EXPECT_NEAR(b.elevationDeg, a.elevationDeg, tolDeg);
    // After one tour the azimuth is back but the elevation is not (1.5 cycles).
    EXPECT_GT(std::abs(trajectory(t + o.turn, o).elevationDeg - a.elevationDeg), 1);
  }
}

TEST(trajectory, unknownPathNamesFollowTheSphere) {
  const opts sphere = pathOpts("sphere", 1, 40);
  for (const char* name : {"", "Sphere", "CERCLE", "huit ", "circle", "verticale"}) {
    SCOPED_TRACE(name);
    const opts o = pathOpts(name, 1, 40);
    for (double t : {0.5, 2.0, 7.25}) {
      const pathPoint a = trajectory(t, o);
      const pathPoint b = trajectory(t, sphere);
      EXPECT_EQ(a.azimuthDeg, b.azimuthDeg);
      EXPECT_EQ(a.elevationDeg, b.elevationDeg);
      EXPECT_EQ(a.back, b.back);
    }
  }
}

}  // namespace

}  // namespace valix
