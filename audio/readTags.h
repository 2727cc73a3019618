#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/tags.h"

namespace valix {

// The tags of a whole audio file held in memory, the format chosen by its extension as `decode`
// chooses it: ID3v2, then APE, then ID3v1 for ".mp3"; Vorbis comments, then ID3v2 and ID3v1, and
// PICTURE blocks for ".flac"; an "id3 " chunk, then the RIFF INFO list for ".wav". A field
// missing from the preferred tag is taken from the next one. The cover is the front cover, else
// the first picture, when it is a JPEG or PNG image of at most maxPictureBytes; texts longer
// than maxTagTextBytes are left out. Never fails: a damaged tag, or a damaged part of one, gives
// whatever could be read, down to nothing. The bytes are only read, never copied whole.
tags readTags(std::span<const std::uint8_t> bytes, std::string_view extension);

}  // namespace valix
