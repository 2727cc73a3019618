#pragma once
#include <optional>
#include <string>

#include "audio/error.h"
#include "pipeline/opts.h"

namespace valix {

// What the console does with a result's loudness: by default nothing at all.
struct loudnessChoice {
  bool show = false;                 // --sonie: a line of figures after "Créé"
  std::optional<double> targetLufs;  // --lufs: a gain to this loudness instead of the 0.89 peak
};

// The console's output path for `input` in `mode` ("3d" or "8d"): the input without its
// extension, then "_", the mode and ".wav".
std::string outputPath(const std::string& input, const std::string& mode);

// Renders the file at `path` in `mode` with the options `o`, sets its level as `level` asks
// (setLevel) and writes a 24-bit WAV file with the input's tags, the level tags added with a
// target, printing the line that names it and, when asked, the loudness line. Refuses to
// overwrite the input.
status process(const std::string& path, const std::string& mode, opts o,
               const loudnessChoice& level = {});

}  // namespace valix
