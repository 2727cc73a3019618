#pragma once
#include <string>

#include "audio/byteSink.h"
#include "audio/stereo.h"
#include "audio/tags.h"

namespace valix {

// Writes x as one complete two-channel integer PCM WAV stream at rateHz with bits (16 or 24)
// per sample into sink, through a 1 MiB buffer (the sink itself when it is a bufferedWriter of
// at least that size): the canonical 44-byte header, the samples, then the chunks of
// wavTagChunks(meta), none when meta is empty (dropped too when the size fields cannot count
// them). Samples beyond ±1 are clamped. Fails with the size message before writing anything
// when the data exceeds the format's 32-bit sizes; a sink failure stops the output and is
// returned.
status writeWAVTo(byteSink& sink, int rateHz, int bits, const stereo& x, const tags& meta = {});

// Creates or truncates the file at path and writes x and meta into it with writeWAVTo. On
// failure the partly written file stays; file-system errors carry the system's own message.
status writeWAVFile(const std::string& path, int rateHz, int bits, const stereo& x,
                    const tags& meta = {});

}  // namespace valix
