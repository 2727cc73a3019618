#pragma once
#include <string>

#include "audio/decoded.h"
#include "audio/error.h"
#include "dsp/largeBlocks.h"

namespace valix {

// Decodes an uploaded file and reads its tags, choosing the format from `extension` (".wav",
// ".mp3", ".flac"), then releases the raw bytes whatever the outcome: a long track need not be
// held twice.
result<decoded> decodeUpload(byteBuffer& bytes, const std::string& extension);

// The same for a track that is rendered: a WAV upload whose samples can be read where they lie
// keeps its bytes and is read stretch by stretch by the render (see streamWAV), instead of being
// decoded into a second, twice as large copy first.
result<decoded> openUpload(byteBuffer bytes, const std::string& extension);

}  // namespace valix
