#pragma once
#include <string>

#include "audio/decoded.h"
#include "audio/error.h"
#include "dsp/largeBlocks.h"

namespace valix {

// Opens a WAV file so that its samples are read from the file where they lie, stretch by stretch
// (by pread, so that several threads read at once and a file cut short under us gives an error
// instead of the SIGBUS of a mapping): the result's `stream` is set, its x empty, its tags read
// from the chunks around the samples. Integer PCM of 8 to 32 bits and 32-bit floats are read so;
// any other file (64-bit floats, which need a pass over all samples to be accepted, a file that
// is not regular, one too large) is read whole by `read`, with its messages. Fails as `read` does
// on a file that cannot be opened or decoded, and with "fichier audio vide" without a whole frame.
// Should the file then shrink or fail, the missing frames read as silence and the stream's
// failure() is the path followed by ": fichier modifié pendant la lecture", or by the system's
// description of the error.
result<decoded> streamWAV(const std::string& path);

// The same for a whole WAV file already in memory (an upload): the result's stream keeps the
// bytes and reads its stretches from them, without a second copy of the track in floats. A file
// that cannot be read so is decoded whole as `decode` does, with its messages, and its bytes
// released.
result<decoded> streamWAV(byteBuffer bytes);

}  // namespace valix
