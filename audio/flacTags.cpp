#include "audio/flacTags.h"

#include <string>

#include "audio/gainTexts.h"

namespace valix {

namespace {

// FLAC metadata block types.
constexpr std::uint8_t vorbisCommentBlock = 4;
constexpr std::uint8_t pictureBlock = 6;
// ID3v2 and FLAC picture type of a front cover.
constexpr std::uint32_t frontCover = 3;

// Blocks are put together as strings of bytes. Vorbis comments count their lengths in
// little-endian order, the rest of FLAC in big-endian.
void putLittle32(std::string& out, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

void putBig(std::string& out, std::size_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(value >> shift));
}

// A block header (last flag, type, 24-bit length) and its body.
void putBlock(std::string& out, std::uint8_t type, bool last, const std::string& body) {
  out.push_back(static_cast<char>((last ? 0x80 : 0) | type));
  putBig(out, body.size(), 3);
  out += body;
}

std::string vorbisComment(const tags& t) {
  std::vector<std::string> comments;
  auto add = [&](const char* name, const std::string& value) {
    if (!value.empty()) comments.push_back(std::string(name) + "=" + value);
  };
  auto addNumber = [&](const char* name, int value) {
    if (value > 0) add(name, std::to_string(value));
  };
  add("TITLE", t.title);
  add("ARTIST", t.artist);
  add("ALBUM", t.album);
  add("ALBUMARTIST", t.albumArtist);
  add("DATE", t.date);
  add("GENRE", t.genre);
  add("COMMENT", t.comment);
  addNumber("TRACKNUMBER", t.track);
  addNumber("TRACKTOTAL", t.trackTotal);
  addNumber("DISCNUMBER", t.disc);
  addNumber("DISCTOTAL", t.discTotal);
  if (t.gain) {
    const gainTexts texts = textsOf(*t.gain);
    add("REPLAYGAIN_TRACK_GAIN", texts.trackGain);
    add("REPLAYGAIN_TRACK_PEAK", texts.trackPeak);
    add("R128_TRACK_GAIN", texts.r128TrackGain);
  }
  constexpr std::string_view vendor = "Valix";
  std::string body;
  putLittle32(body, vendor.size());
  body += vendor;
  putLittle32(body, comments.size());
  for (const std::string& comment : comments) {
    putLittle32(body, comment.size());
    body += comment;
  }
  return body;
}

std::string picture(const coverPicture& cover) {
  std::string body;
  putBig(body, frontCover, 4);
  putBig(body, cover.mimeType.size(), 4);
  body += cover.mimeType;
  putBig(body, 0, 4);  // description length
  for (int field = 0; field < 4; ++field) putBig(body, 0, 4);  // width, height, depth, colours
  putBig(body, cover.bytes.size(), 4);
  body.append(cover.bytes.begin(), cover.bytes.end());
  return body;
}

}  // namespace

std::vector<std::uint8_t> flacTagBlocks(const tags& t) {
  if (t.empty()) return {};
  std::string blocks;
  putBlock(blocks, vorbisCommentBlock, !t.cover, vorbisComment(t));
  if (t.cover) putBlock(blocks, pictureBlock, true, picture(*t.cover));
  return {blocks.begin(), blocks.end()};
}

}  // namespace valix
