#pragma once
#include <string>

#include "audio/error.h"
#include "cli/consoleOpts.h"

namespace valix {

// The console's output path for `input` in `mode` ("3d" or "8d"): the input without its
// extension, then "_", the mode and ".wav".
std::string outputPath(const std::string& input, const std::string& mode);

// Renders the file at `path` in `mode` with the options `o` and writes a 24-bit WAV file,
// printing the line that names it. Refuses to overwrite the input.
status process(const std::string& path, const std::string& mode, consoleOpts o);

}  // namespace valix
