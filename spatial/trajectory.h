#pragma once
#include "spatial/opts.h"

namespace valix {

// Where the moving 8D source is at one moment.
struct pathPoint {
  double azimuthDeg = 0;    // unbounded; the HRTF lookup wraps it into [0, 360)
  double elevationDeg = 0;  // degrees above ear level
  double back = 0;          // 0..1: share of the direction mirrored front to back to blend in
};

// The source's position tSeconds after the start along o.path ("cercle", "huit", "vertical";
// any other text follows the sphere), one course per o.turn seconds, sense and speed scaled by
// o.dir, rise and fall of o.elev degrees. Every path starts straight ahead at ear level.
pathPoint trajectory(double tSeconds, const opts& o);

}  // namespace valix
