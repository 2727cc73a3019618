#pragma once
#include <string>

#include "audio/error.h"
#include "audio/stereo.h"
#include "audio/tags.h"
#include "dsp/progress.h"

namespace valix {

// Creates or truncates the file at path and writes x as a FLAC stream at rateHz with bits (16
// or 24) per sample: STREAMINFO with the MD5 of the audio, the blocks of flacTagBlocks(meta)
// (none when meta is empty), then frames of 4096 samples (the last one shorter) with two
// independent channels and fixed or verbatim subframes. Samples beyond ±1 are clamped. Runs on
// the caller's thread through a 1 MiB buffer. On failure the partly written file stays (with
// its provisional header) and the system's error is returned. Reports the frames written to
// `sink` as the phase "encodage FLAC".
status writeFLACFile(const std::string& path, int rateHz, int bits, const stereo& x,
                     const tags& meta = {}, progress* sink = nullptr);

}  // namespace valix
