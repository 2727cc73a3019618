#include "audio/readTags.h"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/tiostream.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "audio/decode.h"
#include "audio/pictureType.h"

namespace valix {

namespace {

// A read-only TagLib stream over bytes already in memory, so that a long track is not copied
// for its tags. A read is cut at maxReadBytes: no tag is that large (ID3v2 sizes have 28 bits),
// and a chunk size that lies cannot make TagLib allocate gigabytes.
class spanStream final : public TagLib::IOStream {
 public:
  explicit spanStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  TagLib::FileName name() const override { return ""; }

  TagLib::ByteVector readBlock(unsigned long length) override {
    const std::size_t n =
        std::min({static_cast<std::size_t>(length), bytes_.size() - position_, maxReadBytes});
    TagLib::ByteVector block(reinterpret_cast<const char*>(bytes_.data() + position_),
                             static_cast<unsigned>(n));
    position_ += n;
    return block;
  }

  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(long offset, Position from) override {
    long base = 0;
    if (from == Current) base = static_cast<long>(position_);
    if (from == End) base = static_cast<long>(bytes_.size());
    position_ =
        static_cast<std::size_t>(std::clamp(base + offset, 0L, static_cast<long>(bytes_.size())));
  }

  long tell() const override { return static_cast<long>(position_); }
  long length() override { return static_cast<long>(bytes_.size()); }
  void truncate(long) override {}

 private:
  static constexpr std::size_t maxReadBytes = std::size_t{256} << 20;
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// The first value of a property as UTF-8, or nothing when absent or too long.
std::string firstValue(const TagLib::PropertyMap& properties, const char* key) {
  const auto found = properties.find(key);
  if (found == properties.end() || found->second.isEmpty()) return {};
  std::string text = found->second.front().to8Bit(true);
  return text.size() <= maxTagTextBytes ? text : std::string();
}

// The number that a text starts with ("3" of "3/12"), 0 when there is none.
int leadingNumber(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && n > 0 ? n : 0;
}

// "3/12" gives 3 and 12; a total may also come from its own field.
void numberPair(const std::string& text, const std::string& totalText, int& number, int& total) {
  if (number == 0) number = leadingNumber(text);
  const auto slash = text.find('/');
  if (total == 0 && slash != std::string::npos) total = leadingNumber(text.substr(slash + 1));
  if (total == 0) total = leadingNumber(totalText);
}

void fillText(std::string& field, const TagLib::PropertyMap& properties, const char* key) {
  if (field.empty()) field = firstValue(properties, key);
}

// Fills the fields still empty in t from one tag's unified properties. TagLib 1 hides rather
// than overrides properties(): each tag's own is called on its own type.
void fillFrom(tags& t, const TagLib::PropertyMap& p) {
  fillText(t.title, p, "TITLE");
  fillText(t.artist, p, "ARTIST");
  fillText(t.album, p, "ALBUM");
  fillText(t.albumArtist, p, "ALBUMARTIST");
  fillText(t.date, p, "DATE");
  fillText(t.genre, p, "GENRE");
  fillText(t.comment, p, "COMMENT");
  const std::string trackTotal = firstValue(p, "TRACKTOTAL");
  numberPair(firstValue(p, "TRACKNUMBER"),
             trackTotal.empty() ? firstValue(p, "TOTALTRACKS") : trackTotal, t.track, t.trackTotal);
  const std::string discTotal = firstValue(p, "DISCTOTAL");
  numberPair(firstValue(p, "DISCNUMBER"),
             discTotal.empty() ? firstValue(p, "TOTALDISCS") : discTotal, t.disc, t.discTotal);
}

// The picture as a cover, when it is a JPEG or PNG image small enough to carry.
std::optional<coverPicture> acceptedCover(const TagLib::ByteVector& data) {
  if (data.size() > maxPictureBytes) return std::nullopt;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::span<const std::uint8_t> bytes(begin, data.size());
  const std::string_view mime = pictureMimeType(bytes);
  if (mime.empty()) return std::nullopt;
  return coverPicture{std::string(mime), {bytes.begin(), bytes.end()}};
}

// The front cover among an ID3v2 tag's pictures, else its first picture.
std::optional<coverPicture> id3Cover(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (const TagLib::ID3v2::Frame* frame : frames) {
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture == nullptr) continue;
    if (chosen == nullptr) chosen = picture;
    if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
      chosen = picture;
      break;
    }
  }
  return chosen ? acceptedCover(chosen->picture()) : std::nullopt;
}

// The same among a FLAC file's PICTURE blocks.
std::optional<coverPicture> flacCover(TagLib::FLAC::File& file) {
  const TagLib::FLAC::Picture* chosen = nullptr;
  for (const TagLib::FLAC::Picture* picture : file.pictureList()) {
    if (chosen == nullptr) chosen = picture;
    if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
      chosen = picture;
      break;
    }
  }
  return chosen ? acceptedCover(chosen->data()) : std::nullopt;
}

tags mp3Tags(spanStream& stream) {
  tags t;
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid()) return t;
  TagLib::ID3v2::Tag* id3 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
  if (id3) fillFrom(t, id3->properties());
  if (file.hasAPETag()) fillFrom(t, file.APETag()->properties());
  if (file.hasID3v1Tag()) fillFrom(t, file.ID3v1Tag()->properties());
  t.cover = id3Cover(id3);
  return t;
}

tags flacTags(spanStream& stream) {
  tags t;
  TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid()) return t;
  if (file.hasXiphComment()) fillFrom(t, file.xiphComment()->properties());
  TagLib::ID3v2::Tag* id3 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
  if (id3) fillFrom(t, id3->properties());
  if (file.hasID3v1Tag()) fillFrom(t, file.ID3v1Tag()->properties());
  t.cover = flacCover(file);
  if (!t.cover) t.cover = id3Cover(id3);
  return t;
}

tags wavTags(spanStream& stream) {
  tags t;
  TagLib::RIFF::WAV::File file(&stream, false);
  if (!file.isValid()) return t;
  TagLib::ID3v2::Tag* id3 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
  if (id3) fillFrom(t, id3->properties());
  if (file.hasInfoTag()) fillFrom(t, file.InfoTag()->properties());
  t.cover = id3Cover(id3);
  return t;
}

}  // namespace

tags readTags(std::span<const std::uint8_t> bytes, std::string_view extension) {
  // TagLib reports damage by leaving fields out; only an allocation failure can throw, and it
  // must not stop the track from rendering.
  try {
    spanStream stream(bytes);
    const std::string lower = lowerCase(extension);
    if (lower == ".mp3") return mp3Tags(stream);
    if (lower == ".flac") return flacTags(stream);
    if (lower == ".wav") return wavTags(stream);
  } catch (...) {
  }
  return {};
}

}  // namespace valix
