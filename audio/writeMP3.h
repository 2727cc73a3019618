#pragma once
#include <string>

#include "audio/error.h"
#include "audio/stereo.h"

namespace valix {

// MP3 bit rates offered, in kb/s, best first.
inline constexpr int mp3Kbps[] = {320, 256, 192, 128};

// Encodes x at rateHz (44100 or 48000 Hz) as a constant-bit-rate joint-stereo MP3 of kbps
// (one of mp3Kbps) through LAME, from the 16-bit samples that a 16-bit WAV of x would hold,
// and writes it at path under a temporary name (see writeNewFile). The first frame carries
// LAME's information tag, so that players can trim the encoder's delay and padding. Fails with
// "encodage MP3 impossible" when LAME refuses the rate or the bit rate.
status writeMP3File(const std::string& path, int rateHz, int kbps, const stereo& x);

}  // namespace valix
