#include "spatial/trajectory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace valix {

namespace {

constexpr double degPerRad = 180 / std::numbers::pi;
// Lowest ring of the HRTF set: the loops never ask for a direction below it.
constexpr double lowestElevationDeg = -40;
// The vertical loop's lower half is squeezed so that its -90 lands on the lowest ring.
constexpr double lowerHalfScale = 0.4444444444444444;  // 40/90
// Half width of the figure-eight, degrees each side of straight ahead.
constexpr double figureEightSwingDeg = 150;

}  // namespace

pathPoint trajectory(double tSeconds, const opts& o) {
  const double x = 2 * std::numbers::pi * tSeconds / o.turn;
  if (o.path == "cercle") return {o.dir * x * degPerRad, 0, 0};
  if (o.path == "huit")
    return {figureEightSwingDeg * o.dir * std::sin(x), o.elev * std::sin(2 * x), 0};
  if (o.path == "vertical") {
    // asin∘sin is a triangle wave: up to the zenith, back to ear level behind, down, ahead again.
    double e = std::asin(std::sin(o.dir * x)) * degPerRad;
    if (e < 0) e *= lowerHalfScale;
    // The rear half is reached by blending in the mirrored direction, fully once cos x ≤ -0.5.
    const double c = std::clamp(2 * std::cos(x), -1.0, 1.0);
    return {0, e, 0.5 * (1 - c)};
  }
  return {o.dir * x * degPerRad, std::max(lowestElevationDeg, o.elev * std::sin(1.5 * x)), 0};
}

}  // namespace valix
