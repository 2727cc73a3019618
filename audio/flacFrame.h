#pragma once
#include <cstdint>
#include <span>

#include "audio/bitWriter.h"

namespace valix {

// Appends a frame header for frame frameIndex (counted from 0) of blockSamples samples per
// channel (1 to 65536) at bits per sample (16 or 24), ending with its CRC-8: fixed blocking,
// the rate taken from STREAMINFO, two independent channels, the index in FLAC's extended
// UTF-8 coding. out must be on a byte boundary.
void frameHeader(bitWriter& out, std::uint64_t frameIndex, int blockSamples, int bits);

// Appends one complete frame to out (which must be on a byte boundary): header, the left then
// the right subframe, zero bits to the byte boundary and the CRC-16. left and right hold the
// block's integer samples (same length); scratch holds at least as many values.
void frame(bitWriter& out, std::uint64_t frameIndex, std::span<const std::int32_t> left,
           std::span<const std::int32_t> right, int bits, std::span<std::int32_t> scratch);

}  // namespace valix
