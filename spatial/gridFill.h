#pragma once
#include <cstddef>
#include <vector>

#include "spatial/measuredSet.h"

namespace valix {

// One measured direction that a direction of the rings is made of, with its share.
struct sourceWeight {
  std::size_t measured = 0;  // index of the direction in the measured set
  double weight = 0;         // the shares of one ring direction add up to 1
};

// For each direction of the renderer's rings, in ring order (bottom ring first, azimuth j·360/n
// within a ring), the measured directions it is made of: the measured direction itself when one
// lies within 0.01 degree of it, otherwise an interpolation of the three nearest measured
// directions by inverse angular distance, modified after Shepard so that a neighbour's share
// falls to 0 as it moves out to the fourth nearest's distance (no jump from one ring direction to
// the next when the set of neighbours changes). Where several measurements share a direction
// (sets measured at several distances), only the farthest one is used. m has at least one
// direction.
std::vector<std::vector<sourceWeight>> fillGrid(const measuredSet& m);

}  // namespace valix
