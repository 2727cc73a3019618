#pragma once
#include <cstdint>
#include <vector>

#include "audio/stereo.h"

namespace valix {

// Activity bytes of a track: 16 per frame of rateHz / 20 samples (the last frame may be
// shorter), ordered frame, ear (left first), band (8 octave-like bands from below 120 Hz to
// above 8 kHz). Each byte is the band's energy in the frame relative to the loudest
// band-frame of the whole track, linear in dB: 255 at 0 dB, 0 at -40 dB and below.
// A rate below 20 Hz (no whole sample per frame) gives no bytes.
std::vector<std::uint8_t> activity(int rateHz, const stereo& track);

}  // namespace valix
