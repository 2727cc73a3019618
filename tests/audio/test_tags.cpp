#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "audio/decode.h"
#include "audio/read.h"
#include "audio/readTags.h"
#include "audio/writeFLAC.h"
#include "audio/writeWAV.h"
#include "test_decodeFixtures.h"
#include "tests/tagFixtures.h"

namespace valix {

using namespace fixtures;
using namespace tagFixtures;

namespace {

constexpr int rateHz = 44100;

// Half a second of a 440 Hz tone on the left and 660 Hz on the right.
stereo tones() {
  stereo x;
  for (int c = 0; c < 2; ++c) {
    x.ch[c].resize(rateHz / 2);
    for (std::size_t i = 0; i < x.ch[c].size(); ++i)
      x.ch[c][i] = static_cast<float>(
          0.5 * std::sin(2 * std::numbers::pi * (440 + 220 * c) * static_cast<double>(i) / rateHz));
  }
  return x;
}

// An untagged input file of the name's format: WAV and FLAC by our writers, MP3 by lame.
bool writeUntagged(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".flac") return writeFLACFile(path.string(), rateHz, 16, tones()).has_value();
  const auto wav = ext == ".wav" ? path : path.parent_path() / "for-lame.wav";
  if (!writeWAVFile(wav.string(), rateHz, 16, tones())) return false;
  return ext == ".wav" ||
         run("lame --quiet -b 128 " + quoted(wav) + " " + quoted(path) + " 2>/dev/null") == 0;
}

struct formatPair {
  const char* input;   // file name of the tagged input
  const char* output;  // file name of the result
};

class tagPairs : public ::testing::TestWithParam<formatPair> {};

}  // namespace

// A tagged file of each input format, read, written as each result format, and read back by
// TagLib (through readTags), by ffprobe and, for FLAC, by metaflac.
TEST_P(tagPairs, everyFieldAndTheCoverReachTheResult) {
  const formatPair pair = GetParam();
  const tempDir dir;
  const auto input = dir / pair.input;
  const auto output = dir / pair.output;
  if (input.extension() == ".mp3" && !haveTool("lame")) GTEST_SKIP() << "lame is not installed";
  ASSERT_TRUE(writeUntagged(input));
  const tags want = sampleTags();
  ASSERT_TRUE(tagFile(input, want));

  const auto track = read(input.string());
  ASSERT_TRUE(track) << track.error().message;
  expectTags(track->meta, want, std::string("read from ") + pair.input);

  const bool flac = output.extension() == ".flac";
  const status written = flac ? writeFLACFile(output.string(), rateHz, 24, track->x, track->meta)
                              : writeWAVFile(output.string(), rateHz, 24, track->x, track->meta);
  ASSERT_TRUE(written);
  const bytes result = readFile(output);
  expectTags(readTags(result, output.extension().string()), want,
             std::string("read back from ") + pair.output);
  // The samples are untouched by the tags around them.
  const auto decodedResult = decode(result, output.extension().string());
  ASSERT_TRUE(decodedResult);
  EXPECT_EQ(decodedResult->x.frames(), track->x.frames());

  if (haveTool("ffprobe")) {
    // ffmpeg reads a WAV's INFO list and then drops its ID3 tag, "more suitable tags" having
    // been found: album artist and disc, which INFO cannot hold, are TagLib's to check there.
    auto seen = ffprobeTags(output);
    EXPECT_EQ(seen["title"], want.title) << pair.output;
    EXPECT_EQ(seen["artist"], want.artist) << pair.output;
    EXPECT_EQ(seen["album"], want.album) << pair.output;
    EXPECT_EQ(seen["genre"], want.genre) << pair.output;
    EXPECT_EQ(seen["comment"], want.comment) << pair.output;
    EXPECT_EQ(seen["date"], want.date) << pair.output;
    EXPECT_EQ(seen["track"], "3") << pair.output;
    if (flac) {
      EXPECT_EQ(seen["album_artist"], want.albumArtist) << pair.output;
      EXPECT_EQ(seen["disc"], "1") << pair.output;
      EXPECT_EQ(seen["tracktotal"], "12") << pair.output;
    }
  }
  if (flac && haveTool("metaflac")) {
    const std::string comments = outputOf("metaflac --export-tags-to=- " + quoted(output));
    for (const std::string& line :
         {"TITLE=" + want.title, "ARTIST=" + want.artist, "ALBUMARTIST=" + want.albumArtist,
          std::string("TRACKNUMBER=3"), std::string("TRACKTOTAL=12"), std::string("DISCNUMBER=1"),
          "DATE=" + want.date}) {
      EXPECT_NE(comments.find(line + "\n"), std::string::npos) << line << " in\n" << comments;
    }
    const std::string picture = outputOf("metaflac --list --block-type=PICTURE " + quoted(output));
    EXPECT_NE(picture.find("type: 3 (Cover (front))"), std::string::npos) << picture;
    EXPECT_NE(picture.find("MIME type: image/png"), std::string::npos) << picture;
    EXPECT_NE(picture.find("data length: 3000"), std::string::npos) << picture;
    EXPECT_EQ(run("flac --silent --test " + quoted(output)), 0) << "the stream stays valid";
  }
}

INSTANTIATE_TEST_SUITE_P(
    tags, tagPairs,
    ::testing::Values(formatPair{"in.mp3", "out.wav"}, formatPair{"in.mp3", "out.flac"},
                      formatPair{"in.flac", "out.wav"}, formatPair{"in.flac", "out.flac"},
                      formatPair{"in.wav", "out.wav"}, formatPair{"in.wav", "out.flac"}),
    [](const auto& param) {
      std::string name = std::string(param.param.input) + "_" + param.param.output;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

// A WAV whose only tags are a RIFF INFO list gives the fields that INFO can hold.
TEST(tags, riffInfoAloneIsRead) {
  const tempDir dir;
  const auto input = dir / "info.wav";
  ASSERT_TRUE(writeUntagged(input));
  ASSERT_TRUE(tagFile(input, sampleTags(), wavTagging::infoOnly));
  const tags got = readTags(readFile(input), ".wav");
  tags want = sampleTags();
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.artist, want.artist);
  EXPECT_EQ(got.album, want.album);
  EXPECT_EQ(got.genre, want.genre);
  EXPECT_EQ(got.comment, want.comment);
  EXPECT_EQ(got.track, want.track);
  EXPECT_FALSE(got.cover);
}

// Untagged inputs give results without a byte of tags: the WAV ends with its samples, the FLAC
// stream's STREAMINFO is its last metadata block and the first frame follows it.
TEST(tags, untaggedInputsGiveUntaggedResults) {
  const tempDir dir;
  for (const char* name : {"plain.wav", "plain.flac"}) {
    ASSERT_TRUE(writeUntagged(dir / name));
    const auto track = read((dir / name).string());
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->meta.empty()) << name;
    ASSERT_TRUE(writeWAVFile((dir / "out.wav").string(), rateHz, 24, track->x, track->meta));
    EXPECT_EQ(readFile(dir / "out.wav").size(), 44 + track->x.frames() * 6) << name;
    ASSERT_TRUE(writeFLACFile((dir / "out.flac").string(), rateHz, 24, track->x, track->meta));
    const bytes flac = readFile(dir / "out.flac");
    ASSERT_GT(flac.size(), 44u);
    EXPECT_EQ(flac[4] & 0x80, 0x80) << "STREAMINFO is the last metadata block";
    EXPECT_EQ(flac[42], 0xFF) << "a frame's sync code follows the stream header";
    EXPECT_EQ(flac[43], 0xF8);
  }
}

// A result's WAV keeps its canonical header in front of the samples; the tags come after them.
TEST(tags, wavTagsFollowTheSamples) {
  const stereo x = tones();
  tags t;
  t.title = "x";
  const tempDir dir;
  ASSERT_TRUE(writeWAVFile((dir / "plain.wav").string(), rateHz, 16, x));
  ASSERT_TRUE(writeWAVFile((dir / "tagged.wav").string(), rateHz, 16, x, t));
  const bytes plain = readFile(dir / "plain.wav");
  const bytes tagged = readFile(dir / "tagged.wav");
  ASSERT_GT(tagged.size(), plain.size());
  // Everything but the RIFF size is the untagged file, byte for byte.
  EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), tagged.begin() + 8));
  const auto riffSize =
      static_cast<std::size_t>(tagged[4] | tagged[5] << 8 | tagged[6] << 16 | tagged[7] << 24);
  EXPECT_EQ(riffSize, tagged.size() - 8);
  const std::string after(tagged.begin() + static_cast<std::ptrdiff_t>(plain.size()), tagged.end());
  EXPECT_TRUE(after.starts_with("LIST")) << "INFO first";
  EXPECT_NE(after.find(std::string("INAM\2\0\0\0x\0", 10)), std::string::npos);
  EXPECT_NE(after.find("id3 "), std::string::npos);
}

// A result brought to a loudness target carries the level tags players read, even without any
// other tag: ReplayGain in Vorbis comments and ID3 user texts, and R128 in Vorbis comments.
TEST(tags, levelTagsInBothResultFormats) {
  tags t;
  t.gain = gainTags{-4, 0.891251};
  const tempDir dir;
  ASSERT_TRUE(writeWAVFile((dir / "out.wav").string(), rateHz, 16, tones(), t));
  ASSERT_TRUE(writeFLACFile((dir / "out.flac").string(), rateHz, 16, tones(), t));
  if (haveTool("ffprobe")) {
    for (const char* name : {"out.wav", "out.flac"}) {
      auto seen = ffprobeTags(dir / name);
      EXPECT_EQ(seen["replaygain_track_gain"], "-4.00 dB") << name;
      EXPECT_EQ(seen["replaygain_track_peak"], "0.891251") << name;
    }
  }
  if (haveTool("metaflac")) {
    EXPECT_EQ(outputOf("metaflac --export-tags-to=- " + quoted(dir / "out.flac")),
              "REPLAYGAIN_TRACK_GAIN=-4.00 dB\nREPLAYGAIN_TRACK_PEAK=0.891251\n"
              "R128_TRACK_GAIN=-2304\n");
  }
}

}  // namespace valix
