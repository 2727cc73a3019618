#include "spatial/gridFill.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

#include "spatial/storedGrid.h"

namespace valix {

namespace {

// A measured direction within this angle of a ring direction is taken as it is.
constexpr double exactRad = 0.01 * std::numbers::pi / 180;
// Directions that agree to this many degrees count as one (several distances, one direction).
constexpr double sameDirectionDeg = 0.001;
constexpr std::size_t neighbours = 3;

using vec3 = std::array<double, 3>;

vec3 unitVector(double azimuthDeg, double elevationDeg) {
  const double az = azimuthDeg * std::numbers::pi / 180;
  const double el = elevationDeg * std::numbers::pi / 180;
  return {std::sin(az) * std::cos(el), std::cos(az) * std::cos(el), std::sin(el)};
}

double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Angle between two unit vectors, accurate near 0 where acos is not.
double angleRad(const vec3& a, const vec3& b) {
  const vec3 c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::atan2(std::sqrt(dot(c, c)), dot(a, b));
}

// The measured directions that take part: of those that share a direction, the farthest (the
// first in the file among equals).
std::vector<std::size_t> distinctDirections(const measuredSet& m) {
  const std::size_t count = m.directions();
  auto key = [&](std::size_t d) {
    const double el = m.elevationDeg[d];
    // At the poles every azimuth is the same direction.
    const double az = std::fabs(el) >= 90 - sameDirectionDeg
                          ? 0.0
                          : std::fmod(std::fmod(m.azimuthDeg[d], 360.0) + 360.0, 360.0);
    return std::pair{std::llround(el / sameDirectionDeg),
                     std::llround(az / sameDirectionDeg) % std::llround(360 / sameDirectionDeg)};
  };
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    return m.distanceM[a] > m.distanceM[b];
  });
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < count; ++i)
    if (i == 0 || key(order[i]) != key(order[i - 1])) kept.push_back(order[i]);
  std::sort(kept.begin(), kept.end());
  return kept;
}

}  // namespace

std::vector<std::vector<sourceWeight>> fillGrid(const measuredSet& m) {
  const std::vector<std::size_t> kept = distinctDirections(m);
  std::vector<vec3> measured;
  measured.reserve(kept.size());
  for (std::size_t d : kept) measured.push_back(unitVector(m.azimuthDeg[d], m.elevationDeg[d]));

  std::vector<std::vector<sourceWeight>> grid;
  grid.reserve(gridDirections);
  for (const ringSpec& ring : rendererRings)
    for (int j = 0; j < ring.count; ++j) {
      const vec3 g = unitVector(j * 360.0 / ring.count, ring.elevationDeg);
      // The nearest four by the largest dot products, in order, earliest first among equals.
      std::array<std::size_t, neighbours + 1> best{};
      std::array<double, neighbours + 1> bestDot{};
      std::size_t found = 0;
      for (std::size_t i = 0; i < measured.size(); ++i) {
        const double c = dot(g, measured[i]);
        std::size_t at = found;
        if (found == best.size()) {
          if (c <= bestDot.back()) continue;
          at = found - 1;
        } else {
          ++found;
        }
        for (; at > 0 && bestDot[at - 1] < c; --at) {
          best[at] = best[at - 1];
          bestDot[at] = bestDot[at - 1];
        }
        best[at] = i;
        bestDot[at] = c;
      }
      std::array<double, neighbours + 1> angle{};
      for (std::size_t i = 0; i < found; ++i) angle[i] = angleRad(g, measured[best[i]]);
      std::vector<sourceWeight>& parts = grid.emplace_back();
      if (angle[0] <= exactRad) {
        parts.push_back({kept[best[0]], 1.0});
        continue;
      }
      const std::size_t used = std::min(found, neighbours);
      // The radius at which a share reaches 0: the next neighbour's distance, or the farthest
      // possible angle when there is none.
      const double radius = found > neighbours ? angle[neighbours] : std::numbers::pi;
      double total = 0;
      for (std::size_t i = 0; i < used; ++i) {
        const double s = (radius - angle[i]) / (radius * angle[i]);
        parts.push_back({kept[best[i]], s * s});
        total += s * s;
      }
      for (sourceWeight& p : parts)
        p.weight = total > 0 ? p.weight / total : 1.0 / static_cast<double>(used);
      std::erase_if(parts, [](const sourceWeight& p) { return p.weight == 0; });
    }
  return grid;
}

}  // namespace valix
