#pragma once
#include "spatial/hrtfSet.h"

namespace valix {

// The embedded measured set (710 directions on 14 rings, −40 to 90 degrees) brought to rate fsHz:
// delays scaled by fsHz/44100, responses resampled to ceil(128·fsHz/44100) taps with their gain
// kept. At 44100 Hz the stored values unchanged. Builds a new set on every call.
hrtfSet loadHRTF(int fsHz);

}  // namespace valix
