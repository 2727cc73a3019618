#pragma once
#include "audio/stereo.h"

namespace valix {

// Mixes in place a sine of carrierHz into the left channel and one of carrierHz + beatHz into
// the right, amplitude `level` (fraction of full scale), both starting at phase 0 on frame 0,
// faded in and out linearly over min(2 s, half the track); then the peak ceiling of
// limitPeak. beatHz = 0 gives the same background tone in both ears.
void addBeats(int rateHz, double carrierHz, double beatHz, double level, stereo& track);

}  // namespace valix
