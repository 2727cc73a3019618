#pragma once
#include <string>

#include "audio/byteSink.h"
#include "audio/stereo.h"

namespace valix {

// Writes x as one complete two-channel integer PCM WAV stream at rateHz with bits (16 or 24)
// per sample into sink, through a 1 MiB buffer (the sink itself when it is a bufferedWriter of
// at least that size). Samples beyond ±1 are clamped. Fails with the size message before
// writing anything when the data exceeds the format's 32-bit sizes; a sink failure stops the
// output and is returned.
status writeWAVTo(byteSink& sink, int rateHz, int bits, const stereo& x);

// Creates or truncates the file at path and writes x into it with writeWAVTo. On failure the
// partly written file stays; file-system errors carry the system's own message.
status writeWAVFile(const std::string& path, int rateHz, int bits, const stereo& x);

}  // namespace valix
