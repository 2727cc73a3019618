#pragma once
#include <cstdint>
#include <span>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Decodes a native FLAC stream held in memory through libFLAC, frame by frame, with every
// frame's CRC checked: a damaged or truncated frame fails the whole file rather than shortening
// it. A leading ID3v2 tag is skipped; STREAMINFO must be the first metadata block. Samples are
// scaled by 1/2^(bits-1) with the STREAMINFO bit depth; a mono stream fills both channels and
// channels past the second are dropped. Stops with an error past 7860 s at the STREAMINFO rate.
// The memory reserved up front never exceeds what the input's size can plausibly hold.
result<decoded> readFLAC(std::span<const std::uint8_t> bytes);

}  // namespace valix
