#pragma once
#include <string>

#include "audio/tags.h"

namespace valix {

// The level tags' values as players read them, with a point as the decimal mark.
//   REPLAYGAIN_TRACK_GAIN: the gain to -18 LUFS (ReplayGain 2.0) in dB, two decimals, "-4.00 dB";
//   REPLAYGAIN_TRACK_PEAK: the peak as a linear amplitude, six decimals, "0.891251";
//   R128_TRACK_GAIN: the gain to -23 LUFS (EBU R128) in 1/256 dB as a whole number, "-2304",
//   the Opus convention (RFC 7845), read from FLAC files by the players that know it.
struct gainTexts {
  std::string trackGain;
  std::string trackPeak;
  std::string r128TrackGain;
};

gainTexts textsOf(const gainTags& gain);

}  // namespace valix
