#pragma once
#include <array>
#include <cstdint>

#include "spatial/hrtfFloats.h"
#include "spatial/hrtfSet.h"
#include "spatial/opts.h"

namespace valix {

// The two moving 8D sources (0: left input channel, 1: right) at one output sample.
struct sourcePair {
  std::array<dirIRf, 2> ir;       // ear pair of each source, delays in samples at the set's rate
  std::array<double, 2> treble{};  // added to 1, the gain of each source's high band
};

// Front/back treble offset for a direction (degrees): up to +0.6·strength straight ahead,
// down to -0.85·strength straight behind, 0 at the sides and overhead. A coordinate that is not
// a finite number counts as 0: ahead, at ear level.
double trebleContrast(double azimuthDeg, double elevationDeg, double strength);

// Fills out with both sources' positions at output sample `sample` (rate set.fs): the
// trajectory point, each channel half of o.spread to its side, the rear blend when the path
// asks for one; responses blended from floats, the float copy of set. Allocates nothing once
// the records hold arrays of set.taps samples; safe to call from several threads on distinct
// records.
void locate(sourcePair& out, const hrtfSet& set, const hrtfFloats& floats, const opts& o,
            std::int64_t sample);

}  // namespace valix
