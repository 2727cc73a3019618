#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Decodes an uploaded file and reads its tags, choosing the format from `extension` (".wav",
// ".mp3", ".flac"), then releases the raw bytes whatever the outcome: a long track need not be
// held twice.
result<decoded> decodeUpload(std::vector<std::uint8_t>& bytes, const std::string& extension);

}  // namespace valix
