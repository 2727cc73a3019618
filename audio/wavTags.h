#pragma once
#include <cstdint>
#include <vector>

#include "audio/tags.h"

namespace valix {

// The chunks that a WAV result carries after its "data" chunk when it has tags, so that the
// canonical 44-byte header stays in front of the samples:
//   "LIST" of type "INFO", for the readers that know only it: INAM title, IART artist, IPRD
//   album, ICRD date, IGNR genre, ICMT comment, IPRT track number, each text in UTF-8 ended by a
//   zero byte (left out when none of these is set);
//   "id3 ", holding id3Tag(t): every field, the cover and the level tags.
// Every chunk is padded to an even size. Empty when t is empty.
std::vector<std::uint8_t> wavTagChunks(const tags& t);

}  // namespace valix
