#include <gtest/gtest.h>

#include "renderFixtures.h"
#include "serverTest.h"

namespace valix {

// Long uploads at the lowest accepted rate (8 kHz, 8-bit mono: 8000 bytes per second), each
// decoded into about 1 GB of samples. Only refusals are checked through the server, since a
// file that passes would be rendered; the exact limits are checked in the pipeline's tests.
namespace {

constexpr int rateHz = 8000;

std::string silence(std::size_t frames) {
  return wavFile(rateHz, 1, 8, frames, [](std::size_t, int) { return 0.0; });
}

class lengthLimits : public serverTest {
 protected:
  std::string renderMessage(const queryChanges& changes, const std::string& body) {
    auto r = postRender(server, *client, changes, body);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 400);
    return r->body;
  }

  std::string analyzeAnswer(const std::string& body) {
    auto r = client->Post(server.prefix + "analyze?ext=wav&only=la", body, "audio/wav");
    EXPECT_TRUE(r);
    return r ? std::to_string(r->status) + " " + r->body : std::string();
  }
};

}  // namespace

TEST_F(lengthLimits, hundredThirtyMinutes) {
  const std::size_t limit = 130 * 60 * rateHz;
  std::string exact = silence(limit);
  EXPECT_EQ(analyzeAnswer(exact).substr(0, 4), "200 ");
  exact.clear();
  std::string longer = silence(limit + 6 * rateHz);  // 130.1 minutes
  EXPECT_EQ(renderMessage({}, longer), "fichier trop long : 130.1 minutes (130 maximum)\n");
  EXPECT_EQ(renderMessage({{"rate", "96000"}}, longer),
            "fichier trop long : 130.1 minutes (130 maximum)\n");
  std::string justOver = silence(limit + 1);
  EXPECT_EQ(analyzeAnswer(justOver), "400 fichier non pris en charge (130 minutes maximum)\n");
}

TEST_F(lengthLimits, sixtyFiveMinutesAt96kHz) {
  std::string longer = silence(65 * 60 * rateHz + 1);
  EXPECT_EQ(renderMessage({{"rate", "96000"}}, longer),
            "fichier trop long pour du 96 kHz : choisissez 48 kHz\n");
  // The MP3 limit to 48 kHz comes after the length check.
  EXPECT_EQ(renderMessage({{"rate", "96000"}, {"mp3", "1"}}, longer),
            "fichier trop long pour du 96 kHz : choisissez 48 kHz\n");
}

// The length a track is fitted to obeys the same bound as the source, before any allocation:
// 7800 s at 96 kHz would be 748.8 million frames per channel.
TEST_F(lengthLimits, fittedLengthAt96kHz) {
  const std::string track = toneTrack(rateHz, 3);
  for (const char* duree : {"7800", "3900.01"}) {
    EXPECT_EQ(renderMessage({{"duree", duree}, {"rate", "96000"}}, track),
              "fichier trop long pour du 96 kHz : choisissez 48 kHz\n")
        << duree;
  }
}

}  // namespace valix
