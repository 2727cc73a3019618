#pragma once
#include <string>
#include <string_view>

#include "audio/decoded.h"
#include "audio/error.h"

namespace valix {

// Reads a whole audio file, decodes it by its extension (see `decode`) and reads its tags (see
// `readTags`). A file-system failure gives the path, ": " and the system's own description of
// the error.
result<decoded> read(const std::string& path);

// As read, except that a WAV file (by its extension) is opened with streamWAV: its samples stay
// in the file, read where they lie by whoever renders them.
result<decoded> openTrack(const std::string& path);

// The extension of a path: from the last "." after the last "/" or "\" to the end, dot
// included; empty when the file name has no dot.
std::string_view pathExtension(std::string_view path);

}  // namespace valix
