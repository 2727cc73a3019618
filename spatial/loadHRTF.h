#pragma once
#include "spatial/hrtfSet.h"

namespace valix {

// The embedded measured set (710 directions on 14 rings, −40 to 90 degrees) brought to rate fsHz:
// delays scaled by fsHz/44100, responses resampled to ceil(128·fsHz/44100) taps with their gain
// kept. At 44100 Hz the stored values unchanged. Builds a new set on every call.
hrtfSet loadHRTF(int fsHz);

// A set brought from its rate to fsHz: delays scaled by fsHz/set.fs, responses resampled to
// ceil(taps·fsHz/set.fs) taps with their gain kept; unchanged at its own rate.
hrtfSet atRate(hrtfSet set, int fsHz);

}  // namespace valix
