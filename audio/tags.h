#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valix {

// The front cover of a track: a JPEG or PNG image, its type told by its own first bytes.
struct coverPicture {
  std::string mimeType;  // "image/jpeg" or "image/png"
  std::vector<std::uint8_t> bytes;
};

// The level tags of a result whose loudness was set to a target, for players that even out
// their tracks.
struct gainTags {
  double trackGainDb = 0;  // ReplayGain 2.0: -18 LUFS minus the result's integrated loudness
  double trackPeak = 0;    // the result's true peak, linear (full scale 1)
};

// What a track's tags say about it, carried from the input file to the results. Texts are
// UTF-8; an empty text or a number 0 means absent.
struct tags {
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string date;  // as written: "2021", "2021-04-02"
  std::string genre;
  std::string comment;
  int track = 0;
  int trackTotal = 0;
  int disc = 0;
  int discTotal = 0;
  std::optional<coverPicture> cover;
  std::optional<gainTags> gain;

  // True when there is nothing to write: a result of an untagged input gets no tag at all.
  bool empty() const {
    return title.empty() && artist.empty() && album.empty() && albumArtist.empty() &&
           date.empty() && genre.empty() && comment.empty() && track == 0 && trackTotal == 0 &&
           disc == 0 && discTotal == 0 && !cover && !gain;
  }
};

// Largest picture carried over: several times a 3000 × 3000 JPEG cover, and half of what a FLAC
// PICTURE block can hold (its length field has 24 bits). A larger one is dropped.
inline constexpr std::size_t maxPictureBytes = std::size_t{8} << 20;

// Largest text field carried over; a longer one is dropped.
inline constexpr std::size_t maxTagTextBytes = std::size_t{64} << 10;

}  // namespace valix
