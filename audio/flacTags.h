#pragma once
#include <cstdint>
#include <vector>

#include "audio/tags.h"

namespace valix {

// The metadata blocks that follow STREAMINFO in a FLAC result that has tags, written by the
// encoder itself in the one pass over the file (TagLib would have to move every frame to make
// room for them afterwards):
//   VORBIS_COMMENT, vendor "Valix": TITLE, ARTIST, ALBUM, ALBUMARTIST, DATE, GENRE, COMMENT,
//   TRACKNUMBER, TRACKTOTAL, DISCNUMBER, DISCTOTAL, and for a loudness target
//   REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK and R128_TRACK_GAIN (see gainTexts);
//   PICTURE, when there is a cover: type 3 (front cover), its MIME type, no description, size
//   and colour fields 0 (unknown).
// The last block carries the last-metadata-block flag. Empty when t is empty.
std::vector<std::uint8_t> flacTagBlocks(const tags& t);

}  // namespace valix
