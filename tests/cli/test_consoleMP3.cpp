#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/readTags.h"
#include "audio/writeFLAC.h"
#include "audio/writeWAV.h"
#include "consoleRun.h"
#include "tests/loudnessTools.h"
#include "tests/tagFixtures.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

constexpr int rateHz = 44100;

struct consoleCase {
  const char* name;
  const char* input;      // file name; its extension picks the writer
  bool tagged;            // the input carries the fixtures' tags
  const char* options;    // before -o
  const char* levelGain;  // REPLAYGAIN_TRACK_GAIN expected, empty for none
};

class consoleMP3 : public ::testing::TestWithParam<consoleCase> {};

}  // namespace

// The console's MP3 results carry the source's tags in an ID3v2 tag, and the level tags with a
// loudness target; an untagged source without a target gives a file that starts with its first
// MPEG frame. TagLib and ffprobe read them back.
TEST_P(consoleMP3, tagsOfTheSourceAndTheLevel) {
  const consoleCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() /
                       ("valix-console-mp3-" + std::to_string(::getpid()) + "-" + c.name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const stereo x = pinkNoise(3 * rateHz, -20, 4);
  const fs::path input = dir / c.input;
  ASSERT_TRUE(input.extension() == ".flac" ? writeFLACFile(input.string(), rateHz, 16, x)
                                           : writeWAVFile(input.string(), rateHz, 16, x));
  if (c.tagged) {
    ASSERT_TRUE(tagFixtures::tagFile(input, tagFixtures::sampleTags()));
  }

  const auto run =
      runValix(dir, std::string("--mode 8d ") + c.options + " -o out.mp3 " + c.input, "&1");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string file = bytesOf(dir / "out.mp3");
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  ASSERT_GT(bytes.size(), 10u);
  const bool expectTag = c.tagged || *c.levelGain;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3) == "ID3", expectTag);
  if (!expectTag) {
    EXPECT_EQ(bytes[0], 0xFF) << "the first frame starts the file";
  }

  tags want = c.tagged ? tagFixtures::sampleTags() : tags{};
  tagFixtures::expectTags(readTags(bytes, ".mp3"), want, c.name);
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "ffprobe is not installed: TagLib alone read the tags";
  }
  auto seen = tagFixtures::ffprobeTags(dir / "out.mp3");
  EXPECT_EQ(seen["title"], want.title);
  EXPECT_EQ(seen["album_artist"], want.albumArtist);
  EXPECT_EQ(seen["replaygain_track_gain"], c.levelGain);
  EXPECT_NE(tagFixtures::outputOf("ffprobe -v error -show_entries stream=sample_rate,bit_rate "
                                  "-of compact=p=0 '" +
                                  (dir / "out.mp3").string() + "' 2>/dev/null")
                .find("sample_rate=44100|bit_rate=320000"),
            std::string::npos);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    console, consoleMP3,
    ::testing::Values(consoleCase{"taggedFlac", "in.flac", true, "", ""},
                      consoleCase{"taggedWavWithTarget", "in.wav", true, "--lufs -16", "-2.00 dB"},
                      consoleCase{"untaggedWithTarget", "in.wav", false, "--lufs -16", "-2.00 dB"},
                      consoleCase{"untagged", "in.flac", false, "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace valix
