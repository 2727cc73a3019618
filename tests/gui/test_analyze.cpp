/*
 * Checks the analyze route end to end against the analysis library run inside the test. Each reply
 * must match, byte for byte, the JSON built locally from the same decoded upload, and each refusal
 * must carry decode's own message. The fixture supplies a running server and client; post adds the
 * token prefix and the route.
 */
#include <gtest/gtest.h>

#include "analysis/analyze.h"
#include "analysis/json.h"
#include "analysis/reference.h"
#include "audio/decode.h"
#include "pipeline/loudnessLine.h"
#include "renderFixtures.h"
#include "serverTest.h"
#include "tests/loudnessTools.h"

namespace valix {

namespace {

class analyzeRoute : public serverTest {
 protected:
  httplib::Result post(const std::string& query, const std::string& body) {
    return client->Post(server.prefix + "analyze" + query, body, "application/octet-stream");
  }

  // A refusal is a plain-text 400 whose body is the message followed by a line feed.
  void expectRefusal(const std::string& query, const std::string& body,
                     const std::string& message) {
    auto r = post(query, body);
    ASSERT_TRUE(r) << message;
    EXPECT_EQ(r->status, 400) << query;
    EXPECT_EQ(r->body, message + "\n") << query;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  }
};

// Keys come in iteration order; the expected lists below are not alphabetical, so the checks also
// fix the order in which the answer writes its keys.
std::vector<std::string> keysOf(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST_F(analyzeRoute, pitchOnlyOrFullAnalysis) {
  std::string track = toneTrack(44100, 3);
  auto decoded = decode(bytesOf(track), ".wav");
  ASSERT_TRUE(decoded.has_value());
  // A pitch-only answer is reference's JSON alone, without loudness.
  std::string pitchOnly = jsonText(toJSON(reference(44100, decoded->x))) + "\n";
  // The full analysis ends with the track's loudness.
  json analysed = toJSON(analyze(44100, decoded->x));
  const auto source = measureLoudness(44100, decoded->x);
  ASSERT_TRUE(source);
  levelled level;
  level.measured = *source;
  // Only the measured part of `level` is filled before it is turned into JSON.
  analysed["sonie"] = loudnessJSON(level);
  std::string full = jsonText(analysed) + "\n";
  // Only the first `only` counts, and it must be exactly la: LA and la followed by a space give
  // the full analysis, while ext is accepted in any case.
  struct row {
    std::string query;
    const std::string& body;
  } rows[] = {
      {"?ext=wav&only=la", pitchOnly},
      {"?only=la&ext=WAV&only=all", pitchOnly},
      {"?ext=wav&only=LA", full},
      {"?ext=wav&only=all", full},
      {"?ext=wav", full},
      {"?ext=wav&only=la%20", full},
  };
  for (const row& r : rows) {
    auto answer = post(r.query, track);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << r.query;
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(answer->body, r.body) << r.query;
  }
  EXPECT_EQ(keysOf(json::parse(pitchOnly)),
            (std::vector<std::string>{"la", "level", "hz", "presence", "spread", "varies"}));
  EXPECT_EQ(keysOf(json::parse(full)),
            (std::vector<std::string>{"seconds", "rate", "level", "crest", "correlation", "bass",
                                      "treble", "tempo", "tempoConf", "la", "laConf", "d3", "d8",
                                      "notes", "hrtf", "ref", "sonie"}));
  // Mean squares of 0.08 and 0.08 + 0.005, which the K-weighting leaves within 0.1 dB at 440
  // and 660 Hz: 10 log10(0.165) - 0.691 = -8.5 LUFS; libebur128 finds the same.
  const json sonie = json::parse(full)["sonie"];
  // The integrated loudness must equal a single-pass measurement to 1e-9, not just the rough -8.5
  // estimate.
  const loudness onePass = singlePass(44100, decoded->x);
  EXPECT_NEAR(sonie["integree"].get<double>(), -8.5, 0.1) << full;
  EXPECT_NEAR(sonie["integree"].get<double>(), onePass.integratedLufs, 1e-9);
  EXPECT_NEAR(sonie["crete"].get<double>(), onePass.truePeakDbtp, 1e-9);
  EXPECT_EQ(sonie["texte"], loudnessLine(level));
}

TEST_F(analyzeRoute, silence) {
  // Three seconds of zeros still give a 200 with fixed values, including null loudness fields and
  // the too-quiet text.
  std::string silent = wavFile(44100, 2, 16, 3 * 44100, [](std::size_t, int) { return 0.0; });
  auto answer = post("?ext=wav", silent);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  json j = json::parse(answer->body);
  EXPECT_EQ(j["level"].get<double>(), -180);
  EXPECT_EQ(j["tempo"].get<double>(), 0);
  EXPECT_EQ(j["la"].get<double>(), 440);
  EXPECT_EQ(j["ref"]["level"], "faible");
  EXPECT_EQ(jsonText(j["sonie"]),
            "{\"integree\":null,\"plage\":0,\"crete\":null,\"texte\":\"Sonie : trop faible pour "
            "être mesurée (sous \u221270 LUFS).\"}");
}

TEST_F(analyzeRoute, refusals) {
  std::string track = toneTrack(8000, 1);
  // Builds each expected text from decode itself, so the test follows decode's wording instead of
  // copying it.
  auto message = [&](const std::string& bytes, const char* extension) {
    auto d = decode(bytesOf(bytes), extension);
    return d ? std::string("decoded") : d.error().message;
  };
  // A missing or empty ext is decoded with the extension ".", like any unknown one.
  expectRefusal("", track, message(track, "."));
  expectRefusal("?ext=", track, message(track, "."));
  expectRefusal("?ext=ogg&only=la", track, message(track, ".ogg"));
  expectRefusal("?ext=wav", "", message("", ".wav"));
  expectRefusal("?ext=flac", track, message(track, ".flac"));
  // 7999 Hz and 192001 Hz are refused, while 192000 Hz is accepted below.
  expectRefusal("?ext=wav", toneTrack(7999, 1), "fichier non pris en charge (130 minutes maximum)");
  expectRefusal("?ext=wav&only=la", toneTrack(192001, 1),
                "fichier non pris en charge (130 minutes maximum)");
  auto high = post("?ext=wav&only=la", toneTrack(192000, 1));
  ASSERT_TRUE(high);
  EXPECT_EQ(high->status, 200);
  // Announces 2621440001 bytes, one more than 2500 MiB, and sends no body, so the refusal can come
  // only from the header; Connection: close lets rawExchange stop when the server hangs up.
  std::string reply =
      rawExchange(server.port, "POST " + server.prefix +
                                   "analyze?ext=wav HTTP/1.1\r\nHost: " + server.hostPort +
                                   "\r\nConnection: close\r\nContent-Length: 2621440001\r\n\r\n");
  EXPECT_EQ(rawStatus(reply), 400);
  EXPECT_EQ(rawBody(reply), "fichier trop gros\n");
}

}  // namespace valix
