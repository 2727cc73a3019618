#pragma once
#include "audio/stereo.h"

namespace valix {

// Gives the track exactly ⌊seconds · rateHz⌋ frames: a longer track is cut, a shorter one has
// its sounding part (silence below 0.003 trimmed, unless under a second of sound is left)
// repeated with constant-power crossfades of at most 6 s; then the end fades out linearly over
// at most 10 s. With fewer than one frame asked for, or an empty track, the track comes back
// as it is. Takes the track by value: pass it with std::move when the original is not needed.
stereo fit(int rateHz, double seconds, stereo track);

}  // namespace valix
