#include "audio/gainTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace valix {

namespace {

// ReplayGain 2.0 refers its gains to -18 LUFS, EBU R128 to -23 LUFS: 5 dB lower.
constexpr double r128BelowReplayGainDb = 5;
// R128 gains are signed 16-bit numbers of 1/256 dB.
constexpr double r128StepsPerDb = 256;

std::string printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

gainTexts textsOf(const gainTags& gain) {
  const double r128 = std::clamp(
      std::round((gain.trackGainDb - r128BelowReplayGainDb) * r128StepsPerDb), -32768.0, 32767.0);
  return {printed("%.2f dB", gain.trackGainDb), printed("%.6f", gain.trackPeak),
          printed("%.0f", r128)};
}

}  // namespace valix
