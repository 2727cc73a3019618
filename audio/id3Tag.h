#pragma once
#include <cstdint>
#include <vector>

#include "audio/tags.h"

namespace valix {

// An ID3v2.3 tag holding t, made by TagLib: text frames for the texts, track and disc numbers
// ("3/12"), a comment frame, the cover as a front-cover picture and the level tags as
// user-defined text frames (REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK). Version 2.3 is the
// one that every player reads, Windows' own included. Empty when t is empty.
std::vector<std::uint8_t> id3Tag(const tags& t);

}  // namespace valix
