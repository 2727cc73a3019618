#include <gtest/gtest.h>

#include "audio/gainTexts.h"

namespace valix {

// ReplayGain texts with a point and fixed decimals; R128 in 1/256 dB relative to -23 LUFS,
// that is the ReplayGain gain less 5 dB, rounded and kept to 16 bits.
TEST(gainTexts, replayGainAndR128Conventions) {
  const struct {
    gainTags gain;
    const char* trackGain;
    const char* trackPeak;
    const char* r128;
  } cases[] = {
      {{-4, 0.891251}, "-4.00 dB", "0.891251", "-2304"},      // a track at -14 LUFS
      {{5, 0.1}, "5.00 dB", "0.100000", "0"},                 // a track at -23 LUFS
      {{12.346, 1.2}, "12.35 dB", "1.200000", "1881"},  // 7.346 dB: 1880.6 steps, rounded
      {{-200, 1}, "-200.00 dB", "1.000000", "-32768"},        // beyond 16 bits: held at the end
  };
  for (const auto& c : cases) {
    const gainTexts t = textsOf(c.gain);
    EXPECT_EQ(t.trackGain, c.trackGain);
    EXPECT_EQ(t.trackPeak, c.trackPeak);
    EXPECT_EQ(t.r128TrackGain, c.r128);
  }
}

}  // namespace valix
