#include "spatial/sourcePair.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "spatial/trajectory.h"

namespace valix {

namespace {

constexpr double radPerDeg = std::numbers::pi / 180;
// A source in front is brightened less than one behind is dulled: the ear hears the loss
// of treble behind the head as the stronger cue.
constexpr double frontBoost = 0.6;
constexpr double rearCut = 0.85;

// Moves to towards from by the factor w: delays and every response sample.
void blendTowards(dirIR& to, const dirIR& from, double w) {
  for (int k = 0; k < 2; ++k) {
    to.delay[k] += (from.delay[k] - to.delay[k]) * w;
    double* h = to.h[k].data();
    const double* r = from.h[k].data();
    const std::size_t n = to.h[k].size();
    for (std::size_t l = 0; l < n; ++l) h[l] += (r[l] - h[l]) * w;
  }
}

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

void locate(sourcePair& out, dirIR& spare, const hrtfSet& set, const opts& o, std::int64_t sample) {
  const pathPoint p = trajectory(static_cast<double>(sample) / set.fs, o);
  for (int i = 0; i < 2; ++i) {
    const double az = p.azimuthDeg + (2 * i - 1) * o.spread / 2;
    set.at(out.ir[i], az, p.elevationDeg);
    out.treble[i] = trebleContrast(az, p.elevationDeg, o.contrast);
    if (p.back > 0) {
      // Mirrored across the line through both ears: same side, front and back exchanged.
      const double rearAz = 180 - az;
      set.at(spare, rearAz, p.elevationDeg);
      blendTowards(out.ir[i], spare, p.back);
      out.treble[i] +=
          (trebleContrast(rearAz, p.elevationDeg, o.contrast) - out.treble[i]) * p.back;
    }
  }
}

}  // namespace valix
