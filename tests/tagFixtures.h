#pragma once
// Tagged test files: tags written into audio files by TagLib, the library players and taggers
// share, and the outside readers (ffprobe, metaflac) run on results.
#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/tags.h"

namespace valix::tagFixtures {

// A picture that the reader takes for a PNG: the PNG signature, then seeded bytes, `size` in all.
inline std::vector<std::uint8_t> pngLike(std::size_t size, std::uint64_t seed = 7) {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::mt19937_64 rng(seed);
  while (bytes.size() < size) bytes.push_back(static_cast<std::uint8_t>(rng() >> 56));
  bytes.resize(size);
  return bytes;
}

// The tags of the fixtures: accents in every text, numbers with totals, a full date, a cover.
inline tags sampleTags() {
  tags t;
  t.title = "Été indien";
  t.artist = "Joe Dassin";
  t.album = "Le Costume blanc";
  t.albumArtist = "Joe Dassin et ses musiciens";
  t.date = "1975-06-01";
  t.genre = "Chanson française";
  t.comment = "Prise d'essai n° 2";
  t.track = 3;
  t.trackTotal = 12;
  t.disc = 1;
  t.discTotal = 2;
  t.cover = coverPicture{"image/png", pngLike(3000)};
  return t;
}

inline TagLib::String utf8(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

inline TagLib::PropertyMap propertiesOf(const tags& t) {
  TagLib::PropertyMap p;
  auto put = [&](const char* key, const std::string& value) {
    if (!value.empty()) p.replace(key, TagLib::StringList(utf8(value)));
  };
  put("TITLE", t.title);
  put("ARTIST", t.artist);
  put("ALBUM", t.album);
  put("ALBUMARTIST", t.albumArtist);
  put("DATE", t.date);
  put("GENRE", t.genre);
  put("COMMENT", t.comment);
  put("TRACKNUMBER", std::to_string(t.track) + "/" + std::to_string(t.trackTotal));
  put("DISCNUMBER", std::to_string(t.disc) + "/" + std::to_string(t.discTotal));
  return p;
}

inline TagLib::ByteVector byteVector(const std::vector<std::uint8_t>& bytes) {
  return TagLib::ByteVector(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<unsigned>(bytes.size()));
}

inline void addPicture(TagLib::ID3v2::Tag& tag, const coverPicture& cover) {
  auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
  frame->setMimeType(cover.mimeType);
  frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  frame->setPicture(byteVector(cover.bytes));
  tag.addFrame(frame);
}

// How a WAV fixture carries its tags.
enum class wavTagging { id3Chunk, infoOnly };

// Writes t into the file at path with TagLib, by its extension: an ID3v2.4 tag for .mp3;
// Vorbis comments and a PICTURE block for .flac; an "ID3 " chunk, or a RIFF INFO list alone,
// for .wav. True when TagLib saved the file.
inline bool tagFile(const std::filesystem::path& path, const tags& t,
                    wavTagging wav = wavTagging::id3Chunk) {
  const std::string ext = path.extension().string();
  if (ext == ".mp3") {
    TagLib::MPEG::File file(path.c_str());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    tag->setProperties(propertiesOf(t));
    if (t.cover) addPicture(*tag, *t.cover);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers);
  }
  if (ext == ".flac") {
    TagLib::FLAC::File file(path.c_str());
    file.xiphComment(true)->setProperties(propertiesOf(t));
    if (t.cover) {
      auto* picture = new TagLib::FLAC::Picture;
      picture->setType(TagLib::FLAC::Picture::FrontCover);
      picture->setMimeType(t.cover->mimeType);
      picture->setData(byteVector(t.cover->bytes));
      file.addPicture(picture);
    }
    return file.save();
  }
  TagLib::RIFF::WAV::File file(path.c_str());
  if (wav == wavTagging::infoOnly) {
    TagLib::RIFF::Info::Tag* info = file.InfoTag();
    info->setTitle(utf8(t.title));
    info->setArtist(utf8(t.artist));
    info->setAlbum(utf8(t.album));
    info->setGenre(utf8(t.genre));
    info->setComment(utf8(t.comment));
    info->setTrack(static_cast<unsigned>(t.track));
    return file.save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripOthers);
  }
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
  tag->setProperties(propertiesOf(t));
  if (t.cover) addPicture(*tag, *t.cover);
  return file.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripOthers);
}

// Every field of want found in got; where names the file in the failure messages.
inline void expectTags(const tags& got, const tags& want, const std::string& where) {
  EXPECT_EQ(got.title, want.title) << where;
  EXPECT_EQ(got.artist, want.artist) << where;
  EXPECT_EQ(got.album, want.album) << where;
  EXPECT_EQ(got.albumArtist, want.albumArtist) << where;
  EXPECT_EQ(got.date, want.date) << where;
  EXPECT_EQ(got.genre, want.genre) << where;
  EXPECT_EQ(got.comment, want.comment) << where;
  EXPECT_EQ(got.track, want.track) << where;
  EXPECT_EQ(got.trackTotal, want.trackTotal) << where;
  EXPECT_EQ(got.disc, want.disc) << where;
  EXPECT_EQ(got.discTotal, want.discTotal) << where;
  ASSERT_EQ(got.cover.has_value(), want.cover.has_value()) << where;
  if (want.cover) {
    EXPECT_EQ(got.cover->mimeType, want.cover->mimeType) << where;
    EXPECT_TRUE(got.cover->bytes == want.cover->bytes) << where;
  }
}

// Standard output of a shell command.
inline std::string outputOf(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), got);
  pclose(pipe);
  return out;
}

// The tags that ffprobe finds in a file, keys in lower case ("title", "album_artist").
inline std::map<std::string, std::string> ffprobeTags(const std::filesystem::path& path) {
  std::map<std::string, std::string> found;
  std::istringstream lines(
      outputOf("ffprobe -v error -show_entries format_tags -of "
               "default=noprint_wrappers=1 '" +
               path.string() + "' 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (!line.starts_with("TAG:") || equals == std::string::npos) continue;
    std::string key = line.substr(4, equals - 4);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    found[key] = line.substr(equals + 1);
  }
  return found;
}

}  // namespace valix::tagFixtures
