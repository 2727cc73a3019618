#pragma once
#include <httplib.h>

#include "gui/state.h"

namespace valix {

// Answers POST mp3: encodes the current result, the 16-bit WAV of a render made for an MP3
// export, as a constant-bit-rate MP3 of the query's `debit` (320, 256, 192 or 128 kb/s) with
// the tags that render kept (writeMP3FromWAV), reporting "encodage MP3" to the progress route.
// The MP3 becomes the current result, "resultat.mp3", and the WAV is removed; the answer is 204
// without a body. Refusals, 400: "réglage invalide : debit"; "aucun résultat à encoder en MP3"
// when the current result is not a WAV file that exists; the encoder's and the writer's
// messages, the WAV then staying the current result. Runs under the work lock.
void handleMp3(guiState& state, const httplib::Request& req, httplib::Response& res);

}  // namespace valix
