/*
 * Checks that rendering from a streamed WAV reader gives exactly the same channels as rendering
 * the track decoded whole. This is tested both through `render` in the 3d and 8d modes and through
 * renderTrack's window steps. Another test cuts the file short while its stream is open and checks
 * that the render fails with the path and message. The fixture writes a 24-bit noise track into a
 * fresh temporary folder and removes that folder after each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "audio/read.h"
#include "audio/wavFile.h"
#include "audio/writeWAV.h"
#include "pipeline/render.h"
#include "pipeline/windowRender.h"
#include "tests/noise.h"

namespace valix {

namespace {

namespace fs = std::filesystem;

// A 24-bit WAV of seeded noise in a folder of its own, removed afterwards.
class streamedRender : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "valix-streamed-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why it needs the string's writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "piste.wav").string();
    ASSERT_TRUE(writeWAVFile(path_, rateHz, 24, noiseStereo(frames, 31, 0.5)));
  }
  void TearDown() override { fs::remove_all(dir_); }

  static constexpr int rateHz = 44100;
  // Longer than the engines' stretches and the 3D convolution's blocks.
  static constexpr std::size_t frames = 3 * 44100 + 17;
  fs::path dir_;
  std::string path_;
};

TEST_F(streamedRender, givesTheSameResultAsTheTrackHeldWhole) {
  const auto whole = read(path_);
  const auto streamed = streamWAV(path_);
  ASSERT_TRUE(whole && streamed && streamed->stream);
  struct row {
    const char* mode;
    double room;
  } rows[] = {{"3d", 0.3}, {"8d", 0}, {"8d", 0.4}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode);
    SCOPED_TRACE(r.room);
    opts o = defaultOpts();
    o.room = r.room;
    const auto want = render(rateHz, r.mode, whole->x, o);
    const auto got = render(rateHz, r.mode, *streamed->stream, o);
    ASSERT_TRUE(want && got);
    // Exact equality: streaming must not change a single sample.
    EXPECT_EQ(got->ch, want->ch);
  }
}

TEST_F(streamedRender, aFileCutShortDuringTheRenderFailsWithItsMessage) {
  const auto streamed = streamWAV(path_);
  ASSERT_TRUE(streamed && streamed->stream);
  // The header is 44 bytes plus 6 bytes per frame (24-bit stereo). Half of 132317 is 66158 frames,
  // so the file is cut to 44 + 396948 = 396992 bytes after the stream was opened.
  fs::resize_file(path_, 44 + 6 * (frames / 2));
  for (const char* mode : {"3d", "8d"}) {
    const auto got = render(rateHz, mode, *streamed->stream, defaultOpts());
    ASSERT_FALSE(got.has_value()) << mode;
    EXPECT_EQ(got.error().message, path_ + ": fichier modifié pendant la lecture");
  }
}

// A tuning shift, an excerpt or a rate change takes the whole track in memory first; the result
// is the one the whole reading gives.
TEST_F(streamedRender, windowStepsOnTheWholeTrackGiveTheSameResult) {
  struct row {
    const char* name;
    double ratio;
    long long outHz;
    bool excerpt;
  } rows[] = {
      {"plain", 1, 0, false},
      {"tuning", 1.05, 0, false},
      {"rate", 1, 48000, false},
      {"excerpt", 1, 0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    renderRequest request;
    request.mode = "8d";
    request.settings = defaultOpts();
    request.ratio = r.ratio;
    request.rateHz = r.outHz;
    request.excerpt = r.excerpt;
    // Checks are turned off so each side renders only.
    request.checks = false;
    auto whole = read(path_);
    auto streamed = streamWAV(path_);
    ASSERT_TRUE(whole && streamed && streamed->stream);
    const auto want = renderTrack(request, std::move(*whole));
    // The two sources are moved in, and each row reads the file afresh.
    const auto got = renderTrack(request, std::move(*streamed));
    ASSERT_TRUE(want && got);
    EXPECT_EQ(got->rateHz, want->rateHz);
    EXPECT_EQ(got->out.ch, want->out.ch);
  }
}

}  // namespace

}  // namespace valix
