#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/decoded.h"
#include "audio/error.h"
#include "dsp/largeBlocks.h"
#include "pipeline/level.h"

namespace valix {

// Decodes an upload for analysis (bytes released afterwards) and checks it: a rate outside
// 8000..192000 Hz or more than 130 minutes gives "fichier non pris en charge (130 minutes
// maximum)"; a decoder refusal keeps the decoder's message.
result<decoded> decodeForAnalysis(byteBuffer& bytes, const std::string& extension);

// The limits of an analysis: a rate within 8000..192000 Hz and at most 130 minutes, else
// "fichier non pris en charge (130 minutes maximum)".
status checkAnalysable(const decoded& track);

// The track's loudness as the deep analysis reports it (no target); nothing if memory ran out.
std::optional<levelled> sourceLoudness(const decoded& track);

// The track's reference pitch (pitchOnly) or its full analysis, as one JSON object; the full
// analysis ends with the track's loudness, `sonie` (loudnessJSON; null if memory ran out).
std::string analysisText(const decoded& track, bool pitchOnly);

}  // namespace valix
