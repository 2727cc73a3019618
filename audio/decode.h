#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Decodes a whole audio file held in memory, choosing the decoder by the file's extension
// (".wav", ".mp3" or ".flac", with the leading dot, any letter case; the content is never
// sniffed). On success both channels hold the same number of samples, at least one, full scale
// ±1, and rateHz is the file's sample rate.
result<decoded> decode(std::span<const std::uint8_t> bytes, std::string_view extension);

}  // namespace valix
