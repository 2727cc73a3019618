#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Decodes a whole audio file held in memory, choosing the decoder by the file's extension
// (".wav", ".mp3" or ".flac", with the leading dot, any letter case; the content is never
// sniffed). On success both channels hold the same number of samples, at least one, full scale
// ±1, and rateHz is the file's sample rate.
result<decoded> decode(std::span<const std::uint8_t> bytes, std::string_view extension);

// The text with its ASCII capitals in lower case, as extensions are compared.
std::string lowerCase(std::string_view text);

// The largest file, in bytes, that can hold a track the decoder chosen by this extension
// accepts, so that a reader can stop an endless stream; 0 for an extension no decoder takes.
std::uint64_t maxFileBytes(std::string_view extension);

}  // namespace valix
