#pragma once
#include <cstdint>
#include <span>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Decodes an MPEG audio stream held in memory through libmpg123, always as two channels (a
// mono stream appears in both) of 16-bit samples scaled by 1/32768, at the rate the decoder
// reports for the first frame. The decoder's own messages are returned unchanged.
// Thread-safe: each call uses a handle of its own.
result<decoded> decodeMP3(std::span<const std::uint8_t> bytes);

}  // namespace valix
