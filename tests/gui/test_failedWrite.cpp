#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "renderFixtures.h"

namespace valix {

namespace {

// Every entry of a folder, by name.
std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  return names;
}

}  // namespace

// A disk that fills up during the write, made with a 1 MiB file-size limit (the shell ignores
// SIGXFSZ, so the server's write fails with EFBIG as on a full disk): the render reports the
// error, and `result` never serves a cut file. A failed WAV after a good WAV leaves the good
// one; a failed FLAC after it has already dropped the WAV, so there is no result at all.
TEST(failedWrite, resultIsNeverHalfWritten) {
  serverProcess server({}, "ulimit -f 2048\ntrap '' XFSZ");
  ASSERT_TRUE(server.started());
  auto client = server.client();
  auto small = postRender(server, *client, {}, toneTrack(8000, 1));
  ASSERT_TRUE(small);
  ASSERT_EQ(small->status, 200) << small->body;
  const std::string good = fileBytes(server.folder() / "resultat.wav");
  ASSERT_GT(good.size(), 44u);

  struct row {
    const char* flac;
    const char* name;
    int status;  // of `result` afterwards
  } rows[] = {{"0", "resultat.wav", 200}, {"1", "resultat.flac", 404}};
  for (const row& r : rows) {
    // 20 s of 24-bit stereo at 44.1 kHz: about 5 MB of WAV, 2 MB or more of FLAC.
    auto big = postRender(server, *client, {{"flac", r.flac}}, toneTrack(44100, 20));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 400);
    const std::string path = (server.folder() / r.name).string();
    EXPECT_EQ(big->body, path + ": " + std::strerror(EFBIG) + "\n");
    auto after = client->Get(server.prefix + "result");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, r.status) << r.name;
    if (r.status == 200) {
      EXPECT_EQ(after->body, good);
    }
    const auto left = entries(server.folder());
    EXPECT_EQ(left, r.status == 200 ? std::vector<std::string>{"resultat.wav"}
                                    : std::vector<std::string>{});
  }
}

// A full disk: the result's name leads to /dev/full, where every write fails with ENOSPC as on
// a disk without room. The answer says so in French, and names no private path.
TEST(failedWrite, fullDiskIsToldInFrench) {
  serverProcess server;
  ASSERT_TRUE(server.started());
  auto client = server.client();
  for (const char* flac : {"0", "1"}) {
    const std::string name = flac == std::string("1") ? "resultat.flac" : "resultat.wav";
    std::filesystem::create_symlink("/dev/full", server.folder() / name);
    auto r = postRender(server, *client, {{"flac", flac}}, toneTrack(8000, 1));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << name;
    EXPECT_EQ(r->body, "plus de place sur le disque pour le résultat\n") << name;
  }
}

}  // namespace valix
