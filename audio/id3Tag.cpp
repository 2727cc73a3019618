/*
 * Builds an ID3v2.3 tag in memory with TagLib. Each field of t that is set becomes a frame added
 * to one Tag, which owns those frames, and the rendered bytes are copied out into a vector.
 */
#include "audio/id3Tag.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

#include <string>

#include "audio/gainTexts.h"

namespace valix {

namespace {

TagLib::String utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// "3", or "3/12" when the total is known; empty without a number.
std::string numberText(int number, int total) {
  // A zero track means no number, so no frame is added even when a total is set. Track 3 of 12
  // gives "3/12", and 3 with total 0 gives "3".
  if (number == 0) return {};
  return total > 0 ? std::to_string(number) + "/" + std::to_string(total) : std::to_string(number);
}

void addText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
  if (text.empty()) return;
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(utf8(text));
  tag.addFrame(frame);  // the tag owns its frames
}

void addUserText(TagLib::ID3v2::Tag& tag, const char* description, const std::string& text) {
  // Unlike addText, this adds the frame even for an empty text.
  tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(description, utf8(text)));
}

}  // namespace

std::vector<std::uint8_t> id3Tag(const tags& t) {
  if (t.empty()) return {};
  TagLib::ID3v2::Tag tag;
  addText(tag, "TIT2", t.title);
  addText(tag, "TPE1", t.artist);
  addText(tag, "TALB", t.album);
  addText(tag, "TPE2", t.albumArtist);
  addText(tag, "TRCK", numberText(t.track, t.trackTotal));
  addText(tag, "TPOS", numberText(t.disc, t.discTotal));
  addText(tag, "TDRC", t.date);
  addText(tag, "TCON", t.genre);
  if (!t.comment.empty()) {
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    // ID3 comment frames carry a three-letter ISO 639-2 language code; here it is French.
    comment->setLanguage("fra");
    comment->setText(utf8(t.comment));
    tag.addFrame(comment);
  }
  if (t.cover) {
    auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
    picture->setTextEncoding(TagLib::String::UTF8);
    picture->setMimeType(t.cover->mimeType);
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(t.cover->bytes.data()),
                                           static_cast<unsigned>(t.cover->bytes.size())));
    tag.addFrame(picture);
  }
  // textsOf also produces an R128 text, which is not written to this tag.
  if (t.gain) {
    const gainTexts texts = textsOf(*t.gain);
    addUserText(tag, "REPLAYGAIN_TRACK_GAIN", texts.trackGain);
    addUserText(tag, "REPLAYGAIN_TRACK_PEAK", texts.trackPeak);
  }
  const TagLib::ByteVector rendered = tag.render(TagLib::ID3v2::v3);
  // The bytes are copied out, since rendered is a local that is freed when the function returns.
  const auto* begin = reinterpret_cast<const std::uint8_t*>(rendered.data());
  return {begin, begin + rendered.size()};
}

}  // namespace valix
