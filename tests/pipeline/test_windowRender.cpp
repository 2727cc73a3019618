#include "pipeline/windowRender.h"

#include <gtest/gtest.h>

#include "audio/sourceRate.h"

namespace valix {

// Limits at their exact edges: both ends of the source rates, 130 minutes at any requested
// rate, 65 minutes when 96 kHz is asked (whatever the source rate).
TEST(windowRender, sourceRateAndLengthLimits) {
  EXPECT_FALSE(checkSourceRate(7999).has_value());
  EXPECT_TRUE(checkSourceRate(8000).has_value());
  EXPECT_TRUE(checkSourceRate(192000).has_value());
  EXPECT_FALSE(checkSourceRate(192001).has_value());

  const std::string tooLong = "fichier trop long : 130.1 minutes (130 maximum)";
  const std::string tooLongAt96 = "fichier trop long pour du 96 kHz : choisissez 48 kHz";
  struct row {
    std::size_t frames;
    int sourceHz;
    long long requestedHz;
    std::string message;  // empty: accepted
  } rows[] = {
      {130 * 60 * 8000, 8000, 0, ""},
      {130 * 60 * 8000, 8000, 48000, ""},
      {130 * 60 * 8000 + 1, 8000, 0, "fichier trop long : 130.0 minutes (130 maximum)"},
      {(130 * 60 + 6) * 8000, 8000, 44100, tooLong},
      {(130 * 60 + 6) * 8000, 8000, 96000, tooLong},
      {65 * 60 * 8000, 8000, 96000, ""},
      {65 * 60 * 8000 + 1, 8000, 96000, tooLongAt96},
      {65 * 60 * 8000 + 1, 8000, 0, ""},
      {65 * 60 * 8000 + 1, 8000, 44100, ""},
      {65 * 60 * 8000 + 1, 8000, 48000, ""},
      {130 * 60 * 96000ull, 96000, 0, ""},
      {65 * 60 * 96000ull + 1, 96000, 96000, tooLongAt96},
  };
  for (const row& r : rows) {
    status s = checkRenderLength(r.frames, r.sourceHz, r.requestedHz);
    EXPECT_EQ(s ? std::string() : s.error().message, r.message)
        << r.frames << " frames at " << r.sourceHz << " Hz, " << r.requestedHz << " Hz asked";
  }
}

}  // namespace valix
