#pragma once
#include <array>
#include <vector>

#include "spatial/opts.h"

namespace valix {

// The four loudspeaker-to-ear responses of the virtual room at fsHz, in this order: left
// loudspeaker to left ear, left to right ear, right loudspeaker to left ear, right to right ear.
// Each holds responseSamples(roomOf(o.size), fsHz) samples: direct sound through the HRTF of the
// loudspeaker's direction, 24 image-source reflections, a reverberation tail of level
// room·1.8·dist/2.5 from 25 ms, and a distance low-pass. Not normalised. Reads size, angle,
// height, dist, room and noHRTF of o.
std::array<std::vector<double>, 4> roomIRs(int fsHz, const opts& o);

}  // namespace valix
