#pragma once
#include <cstdint>
#include <span>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Reads a RIFF/WAVE file held in memory: integer PCM of 8, 16, 24 or 32 bits and IEEE float of
// 32 or 64 bits, any channel count (a mono file fills both channels, channels past the second
// are dropped). Samples are scaled to full scale ±1 (integers divided by 2^(bits-1), floats kept
// as they are). Output memory is proportional to the bytes actually present, whatever the
// chunk sizes claim. May return an empty signal (a "data" chunk without a whole frame).
// NaN and infinite samples are read as silence; a 64-bit float file holding a finite value that
// 32 bits cannot hold is refused with overflowMessage.
result<decoded> readWAV(std::span<const std::uint8_t> bytes);

}  // namespace valix
