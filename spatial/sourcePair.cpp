#include "spatial/sourcePair.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

#include "spatial/trajectory.h"

namespace valix {

namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
// A source in front is brightened less than one behind is dulled: the ear hears the loss
// of treble behind the head as the stronger cue.
constexpr double frontBoost = 0.6;
constexpr double rearCut = 0.85;

// Up to two lookups' measured directions with their weights, ready for one float blend.
struct partList {
  std::array<blendPart, maxBlendParts> part{};
  std::size_t count = 0;

  // Appends b's directions with their weights scaled by s; a weight scaled to 0 is left out.
  void add(const directionBlend& b, double s) {
    for (int c = 0; c < b.count; ++c) {
      const double w = b.part[c].weight * s;
      if (w != 0.0) part[count++] = {b.part[c].ring, b.part[c].index, w};
    }
  }
};

}  // namespace

double trebleContrast(double azimuthDeg, double elevationDeg, double strength) {
  // A course so short that the path's angle overflows gives no number; like the HRTF lookup,
  // take such a direction as ahead at ear level, so that one position cannot turn the whole
  // rendering into non-numbers through the loudness match.
  const double az = std::isfinite(azimuthDeg) ? azimuthDeg : 0.0;
  const double el = std::isfinite(elevationDeg) ? elevationDeg : 0.0;
  const double c = std::cos(az * radPerDeg) * std::cos(el * radPerDeg);
  return c > 0 ? c * strength * frontBoost : c * strength * rearCut;
}

void locate(sourcePair& out, const hrtfSet& set, const hrtfFloats& floats, const opts& o,
            std::int64_t sample) {
  const pathPoint p = trajectory(static_cast<double>(sample) / set.fs, o);
  for (int i = 0; i < 2; ++i) {
    const double az = p.azimuthDeg + (2 * i - 1) * o.spread / 2;
    const directionBlend front = set.blendOf(az, p.elevationDeg);
    out.treble[i] = trebleContrast(az, p.elevationDeg, o.contrast);
    partList parts;
    if (p.back > 0) {
      // Mirrored across the line through both ears: same side, front and back exchanged. Moving
      // the pair the share `back` of the way to the mirror is one blend of both lookups'
      // directions, the front's weights scaled by 1 − back and the mirror's by back.
      const double rearAz = 180 - az;
      parts.add(front, 1 - p.back);
      parts.add(set.blendOf(rearAz, p.elevationDeg), p.back);
      out.treble[i] +=
          (trebleContrast(rearAz, p.elevationDeg, o.contrast) - out.treble[i]) * p.back;
    } else {
      parts.add(front, 1);
    }
    floats.blend(out.ir[i], std::span(parts.part.data(), parts.count));
  }
}

}  // namespace valix
