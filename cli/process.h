#pragma once
#include <optional>
#include <string>

#include "audio/error.h"
#include "cli/consoleOpts.h"
#include "cli/progressLine.h"
#include "pipeline/renderRequest.h"

namespace valix {

// The format that an output path's extension names ("wav", "flac" or "mp3", whatever the
// case), or nothing for any other extension.
std::optional<std::string> extensionFormat(const std::string& path);

// The format the console writes for `input`: --format, else the one of -o's extension, else
// with a programme the input's own as the page chooses it (FLAC, WAV, else MP3), else WAV.
std::string outputFormat(const consoleOpts& o, const std::string& input = {});

// The console's output path for `input` named after `mode` ("3d", "8d" or a programme's tag):
// the input without its extension, then "_", the mode, "." and the format's extension.
std::string outputPath(const std::string& input, const std::string& mode,
                       const std::string& format = "wav");

// The window's render request for the console's options in `mode`, with the tuning shift
// `ratio`: the same settings give the same processing and the same file on both roads.
renderRequest consoleRequest(const consoleOpts& o, const std::string& mode, double ratio);

// Renders the file at `path` in `mode` with the options `o` through the window's processing
// and writes the result (24-bit WAV unless asked otherwise), printing the line that names it.
// Refuses to overwrite the input. The progress line on a terminal names the file as `shownAs`
// (the path when empty), and within a batch shows its times.
status process(const std::string& path, const std::string& mode, consoleOpts o,
               const std::string& shownAs = {}, const batchClock* batch = nullptr);

}  // namespace valix
