#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/mp3.h"
#include "audio/readTags.h"
#include "audio/writeMP3.h"
#include "renderFixtures.h"
#include "serverProcess.h"
#include "serverTest.h"
#include "tests/tagFixtures.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

using mp3Route = serverTest;

std::vector<std::uint8_t> asBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A tone track carrying the fixtures' tags in an id3 chunk, as a user's tagged WAV would.
std::string taggedTrack(const fs::path& folder) {
  const fs::path path = folder / "tagged.wav";
  std::ofstream(path, std::ios::binary) << toneTrack(44100, 2);
  if (!tagFixtures::tagFile(path, tagFixtures::sampleTags())) return {};
  return fileBytes(path);
}

httplib::Result postMp3(httplib::Client& client, const serverProcess& server,
                        const std::string& query) {
  return client.Post(server.prefix + "mp3" + query, "", "text/plain");
}

}  // namespace

// A render made for an MP3 export, then its MP3: the song's tags in front of the frames, the
// same bytes as the console's encoder makes of that WAV, served as the result (audio/mpeg)
// while the WAV is gone; a second export has nothing left to encode; a later WAV render takes
// the result back and removes the MP3.
TEST_F(mp3Route, encodesTheResultWithTheSongsTags) {
  const std::string track = taggedTrack(server.tempRoot);
  ASSERT_FALSE(track.empty());
  auto rendered = postRender(server, *client, {{"bits", "16"}, {"mp3", "1"}}, track);
  ASSERT_TRUE(rendered);
  ASSERT_EQ(rendered->status, 200) << rendered->body;
  const fs::path wav = server.tempRoot / "result.wav";
  std::ofstream(wav, std::ios::binary) << fileBytes(server.folder() / "resultat.wav");

  auto encoded = postMp3(*client, server, "?debit=192");
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->status, 204) << encoded->body;
  EXPECT_FALSE(fs::exists(server.folder() / "resultat.wav"));
  auto result = client->Get(server.prefix + "result");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "audio/mpeg");
  const auto mp3 = asBytes(result->body);
  tagFixtures::expectTags(readTags(mp3, ".mp3"), tagFixtures::sampleTags(), "result");
  const fs::path expected = server.tempRoot / "expected.mp3";
  ASSERT_TRUE(
      writeMP3FromWAV(expected.string(), wav.string(), 192, tagFixtures::sampleTags()).has_value());
  EXPECT_TRUE(result->body == fileBytes(expected)) << "the console's bytes";
  const auto back = decodeMP3(mp3);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->rateHz, 44100);

  auto again = postMp3(*client, server, "?debit=192");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(again->body, "aucun résultat à encoder en MP3\n");
  EXPECT_EQ(client->Get(server.prefix + "result")->body, result->body) << "the MP3 stays";

  auto wavRender = postRender(server, *client, {}, toneTrack(44100, 1));
  ASSERT_TRUE(wavRender);
  ASSERT_EQ(wavRender->status, 200);
  EXPECT_FALSE(fs::exists(server.folder() / "resultat.mp3"));
  EXPECT_EQ(client->Get(server.prefix + "result")->get_header_value("Content-Type"), "audio/wav");
}

// An untagged song gives an MP3 without a tag: the first MPEG frame starts the file.
TEST_F(mp3Route, untaggedSongUntaggedMP3) {
  auto rendered = postRender(server, *client, {{"bits", "16"}, {"mp3", "1"}}, toneTrack(48000, 1));
  ASSERT_TRUE(rendered);
  ASSERT_EQ(rendered->status, 200) << rendered->body;
  auto encoded = postMp3(*client, server, "?debit=128");
  ASSERT_TRUE(encoded);
  ASSERT_EQ(encoded->status, 204) << encoded->body;
  const std::string body = client->Get(server.prefix + "result")->body;
  ASSERT_GT(body.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(body[0]), 0xFF);
}

// Every refusal, in the server's plain-text form, and what stays the result after each.
TEST_F(mp3Route, refusals) {
  auto before = postMp3(*client, server, "?debit=128");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 400);
  EXPECT_EQ(before->body, "aucun résultat à encoder en MP3\n");
  EXPECT_EQ(before->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(before->get_header_value("X-Content-Type-Options"), "nosniff");

  auto rendered = postRender(server, *client, {{"bits", "16"}, {"mp3", "1"}}, toneTrack(44100, 1));
  ASSERT_TRUE(rendered);
  ASSERT_EQ(rendered->status, 200);
  for (const char* query :
       {"", "?debit=", "?debit=100", "?debit=128k", "?debit=%20128", "?kbps=128", "?debit=320.0"}) {
    auto r = postMp3(*client, server, query);
    ASSERT_TRUE(r) << query;
    EXPECT_EQ(r->status, 400) << query;
    EXPECT_EQ(r->body, "réglage invalide : debit\n") << query;
  }
  EXPECT_TRUE(fs::exists(server.folder() / "resultat.wav")) << "a refusal leaves the WAV";

  // Only POST, only from the right host and under the token.
  const std::string path = server.prefix + "mp3?debit=128";
  const std::string get =
      rawExchange(server.port, "GET " + path + " HTTP/1.1\r\nHost: " + server.hostPort +
                                   "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(rawStatus(get), 405);
  EXPECT_EQ(rawHeader(get, "Allow"), "POST");
  const std::string foreign = rawExchange(
      server.port, "POST " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port) +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(rawStatus(foreign), 403);
  EXPECT_EQ(rawBody(foreign), "interdit\n");
  const std::string noToken =
      rawExchange(server.port, "POST /mp3?debit=128 HTTP/1.1\r\nHost: " + server.hostPort +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(rawStatus(noToken), 404);
  EXPECT_TRUE(fs::exists(server.folder() / "resultat.wav"));

  // A 24-bit WAV result, and a FLAC one, are not what the export encodes.
  struct {
    queryChanges changes;
    const char* name;
    const char* message;
  } results[] = {
      {{{"bits", "24"}}, "resultat.wav", "encodage MP3 impossible : WAV 16 bits stéréo attendu\n"},
      {{{"flac", "1"}}, "resultat.flac", "aucun résultat à encoder en MP3\n"},
  };
  for (const auto& r : results) {
    auto made = postRender(server, *client, r.changes, toneTrack(44100, 1));
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200);
    auto refused = postMp3(*client, server, "?debit=128");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << r.name;
    EXPECT_EQ(refused->body, r.message) << r.name;
    EXPECT_TRUE(fs::exists(server.folder() / r.name)) << r.name;
    EXPECT_FALSE(fs::exists(server.folder() / "resultat.mp3")) << r.name;
  }
}

}  // namespace valix
