#include "spatial/roomGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace valix {

namespace {

constexpr double speedOfSoundMPerS = 343;
// Loudspeakers keep this distance from every wall, so that no image source coincides with them.
constexpr double wallMarginM = 0.2;
// Extra response length beyond the tail: room for the tail's 25 ms start and the last echoes.
constexpr double responseMarginSeconds = 0.15;
// Each wall keeps three quarters of the amplitude.
constexpr double wallGain = 0.75;
// Cut-off of a first-order reflection; each further wall halves it.
constexpr double wallCutoffHz = 7000;
constexpr int maxOrder = 2;

constexpr double degreesPerRadian = 180 / std::numbers::pi;

double distance(point3 a, point3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// Position of the image across the walls at 0 and sizeM, `index` reflections away along one axis.
double imageCoordinate(int index, double sizeM, double q) {
  return index * sizeM + (index % 2 != 0 ? sizeM - q : q);
}

}  // namespace

roomShape roomOf(double size) {
  roomShape r;
  r.widthM = 4 + 8 * size;
  r.lengthM = 5 + 10 * size;
  r.heightM = 2.6 + 3 * size;
  r.listener = {r.widthM / 2, 0.4 * r.lengthM, 1.5};
  r.tailSeconds = 0.25 + 1.4 * size;
  return r;
}

std::size_t responseSamples(const roomShape& room, int fsHz) {
  return static_cast<std::size_t>((responseMarginSeconds + room.tailSeconds) * fsHz);
}

point3 speakerPosition(const roomShape& room, double azimuthDeg, double elevationDeg,
                       double distM) {
  const double az = azimuthDeg / degreesPerRadian, el = elevationDeg / degreesPerRadian;
  const point3& l = room.listener;
  return {
      std::clamp(l.x + distM * std::sin(az) * std::cos(el), wallMarginM, room.widthM - wallMarginM),
      std::clamp(l.y + distM * std::cos(az) * std::cos(el), wallMarginM,
                 room.lengthM - wallMarginM),
      std::clamp(l.z + distM * std::sin(el), wallMarginM, room.heightM - wallMarginM)};
}

std::vector<reflection> reflections(const roomShape& room, point3 speaker, double distM,
                                    double roomLevel, int fsHz) {
  const double directM = distance(room.listener, speaker);
  std::vector<reflection> out;
  for (int j = -maxOrder; j <= maxOrder; ++j) {
    for (int k = -maxOrder; k <= maxOrder; ++k) {
      for (int l = -maxOrder; l <= maxOrder; ++l) {
        const int order = std::abs(j) + std::abs(k) + std::abs(l);
        if (order == 0 || order > maxOrder) continue;
        const point3 image{imageCoordinate(j, room.widthM, speaker.x),
                           imageCoordinate(k, room.lengthM, speaker.y),
                           imageCoordinate(l, room.heightM, speaker.z)};
        const point3 r{image.x - room.listener.x, image.y - room.listener.y,
                       image.z - room.listener.z};
        reflection e;
        e.pathM = std::hypot(r.x, r.y, r.z);
        // Spreading loss relative to the direct sound, softened by half the nominal distance so
        // that nearby walls do not outshine the loudspeaker.
        e.gain = (1.3 * roomLevel + 0.35) * std::pow(wallGain, order) *
                 std::min(1.0, (0.5 * distM + directM) / e.pathM);
        e.delaySamples = std::max(0.0, (e.pathM - directM) / speedOfSoundMPerS * fsHz);
        e.azimuthDeg = std::atan2(r.x, r.y) * degreesPerRadian;
        e.elevationDeg = std::asin(r.z / e.pathM) * degreesPerRadian;
        e.cutoffHz = wallCutoffHz / order;
        e.order = order;
        out.push_back(e);
      }
    }
  }
  return out;
}

}  // namespace valix
