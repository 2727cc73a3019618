#include "audio/writeMP3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "audio/mp3.h"
#include "audio/pcm16File.h"
#include "audio/readTags.h"
#include "audio/writeWAV.h"
#include "test_decodeFixtures.h"
#include "tests/tagFixtures.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Two seconds of 440 Hz on the left and 660 Hz on the right.
stereo tones(int rateHz) {
  stereo x;
  for (int c = 0; c < 2; ++c) {
    x.ch[c].resize(2 * static_cast<std::size_t>(rateHz));
    for (std::size_t i = 0; i < x.ch[c].size(); ++i)
      x.ch[c][i] = static_cast<float>(
          0.5 * std::sin(2 * std::numbers::pi * (440 + 220 * c) * static_cast<double>(i) / rateHz));
  }
  return x;
}

// MPEG-1 layer III bit-rate indexes of a frame header (ISO 11172-3, table of bit rates).
int bitRateIndex(int kbps) {
  switch (kbps) {
    case 320: return 14;
    case 256: return 13;
    case 192: return 11;
    default: return 9;  // 128
  }
}

// Every rate and bit rate: the file decodes back to the same rate and length (the information
// tag lets the decoder trim the encoder's delay and padding), every audio frame is a constant
// bit rate joint-stereo frame, and the size is the bit rate's.
TEST(writeMP3, constantBitRateJointStereoAtBothRates) {
  const fs::path path = fs::temp_directory_path() / ("valix-mp3-" + std::to_string(::getpid()));
  for (int rateHz : {44100, 48000}) {
    const stereo x = tones(rateHz);
    for (int kbps : mp3Kbps) {
      SCOPED_TRACE(std::to_string(rateHz) + " Hz, " + std::to_string(kbps) + " kb/s");
      ASSERT_TRUE(writeMP3File(path.string(), rateHz, kbps, x));
      const auto bytes = bytesOf(path);
      const auto back = decodeMP3(bytes);
      ASSERT_TRUE(back) << back.error().message;
      EXPECT_EQ(back->rateHz, rateHz);
      EXPECT_EQ(back->x.frames(), x.frames());
      // The tones survive, delay trimmed: aligned sample for sample, the coding error stays
      // 20 dB under the signal (measured: 78 dB at 320 and 256 kb/s, 26 dB at 128), where the
      // encoder's delay of over a thousand samples left in would leave it near 0 dB.
      double signal = 0, noise = 0;
      for (int c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
          signal += double(x.ch[c][i]) * x.ch[c][i];
          const double e = double(back->x.ch[c][i]) - x.ch[c][i];
          noise += e * e;
        }
      }
      EXPECT_GT(10 * std::log10(signal / noise), 20);
      // Walk the frames: a 1152-sample frame at kbps holds 144000 × kbps / rate bytes, plus
      // a padding byte when its header says so.
      std::size_t at = 0, frames = 0;
      while (at + 4 <= bytes.size()) {
        ASSERT_EQ(bytes[at], 0xFF) << "frame " << frames;
        const int index = bytes[at + 2] >> 4;
        const bool padded = (bytes[at + 2] >> 1) & 1;
        const int modeBits = bytes[at + 3] >> 6;
        if (frames > 0) {  // the first frame is the information tag
          EXPECT_EQ(index, bitRateIndex(kbps)) << "frame " << frames;
          EXPECT_EQ(modeBits, 1) << "joint stereo, frame " << frames;
        }
        at += 144000 * static_cast<std::size_t>(kbps) / rateHz + (padded ? 1 : 0);
        ++frames;
      }
      EXPECT_EQ(at, bytes.size());
      // Two seconds of 1152-sample frames, with the encoder's delay and the tag frame.
      EXPECT_NEAR(double(frames), 2.0 * rateHz / 1152 + 2, 2);
    }
  }
  fs::remove(path);
}

TEST(writeMP3, rateOutsideTheExportIsRefused) {
  const fs::path path = fs::temp_directory_path() / ("valix-mp3r-" + std::to_string(::getpid()));
  const auto s = writeMP3File(path.string(), 96000, 320, tones(8000));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "encodage MP3 impossible");
  EXPECT_FALSE(fs::exists(path));
}

// The tags of a tagged source, of a level-only result, and of an untagged source.
struct taggedCase {
  const char* name;
  tags meta;
  int rateHz;
  int kbps;
};

tags levelOnly() {
  tags t;
  t.gain = gainTags{-4, 0.891251};
  return t;
}

// The fixtures' fields with a cover that decoders take: one green pixel as a whole PNG file,
// so that ffmpeg, which opens the cover as a stream of its own, raises no complaint.
tags withRealCover() {
  tags t = tagFixtures::sampleTags();
  t.cover = coverPicture{
      "image/png",
      {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
       0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
       0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
       0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
       0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82}};
  return t;
}

tags everything() {
  tags t = withRealCover();
  t.gain = gainTags{2.5, 0.5};
  return t;
}

class taggedMP3 : public ::testing::TestWithParam<taggedCase> {};

// Untagged frames of an MP3: the MPEG frame sync starts the file.
bool startsWithFrame(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() > 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

}  // namespace

// Each result read back by TagLib (readTags) and by ffprobe and ffmpeg: the fields, the cover
// and the level tags in an ID3v2 tag in front of the frames, nothing for an untagged source,
// and the audio as without a tag (same frames count through the information tag, found after
// the ID3 tag; the stream's rate and bit rate; a clean decode).
TEST_P(taggedMP3, tagsInFrontOfTheFramesReadBack) {
  using namespace fixtures;
  using namespace tagFixtures;
  const taggedCase& c = GetParam();
  const tempDir dir;
  const auto path = dir / "out.mp3";
  const stereo x = tones(c.rateHz);
  ASSERT_TRUE(writeMP3File(path.string(), c.rateHz, c.kbps, x, c.meta));
  const auto bytes = readFile(path);
  ASSERT_TRUE(writeMP3File((dir / "plain.mp3").string(), c.rateHz, c.kbps, x));
  const auto plain = readFile(dir / "plain.mp3");
  ASSERT_TRUE(startsWithFrame(plain));
  if (c.meta.empty()) {
    EXPECT_TRUE(bytes == plain) << "not a byte added for an untagged source";
  } else {
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("ID3\3"));
    // The frames follow the tag unchanged, information tag included.
    ASSERT_GT(bytes.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.end() - std::ssize(plain)));
  }
  const auto back = decodeMP3(bytes);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->rateHz, c.rateHz);
  EXPECT_EQ(back->x.frames(), x.frames());

  tags want = c.meta;
  want.gain.reset();  // the reader takes no level tags
  expectTags(readTags(bytes, ".mp3"), want, c.name);

  if (!haveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed: TagLib alone read the tags";
  auto seen = ffprobeTags(path);
  if (c.meta.empty()) {
    EXPECT_TRUE(seen.empty());
  }
  if (!c.meta.title.empty()) {
    EXPECT_EQ(seen["title"], want.title);
    EXPECT_EQ(seen["artist"], want.artist);
    EXPECT_EQ(seen["album"], want.album);
    EXPECT_EQ(seen["album_artist"], want.albumArtist);
    EXPECT_EQ(seen["genre"], want.genre);
    EXPECT_EQ(seen["comment"], want.comment);
    EXPECT_EQ(seen["date"], want.date);
    EXPECT_EQ(seen["track"], "3/12");
    EXPECT_EQ(seen["disc"], "1/2");
  }
  if (c.meta.gain) {
    const gainTags& g = *c.meta.gain;
    char gainText[32], peakText[32];
    std::snprintf(gainText, sizeof gainText, "%.2f dB", g.trackGainDb);
    std::snprintf(peakText, sizeof peakText, "%.6f", g.trackPeak);
    EXPECT_EQ(seen["replaygain_track_gain"], gainText);
    EXPECT_EQ(seen["replaygain_track_peak"], peakText);
  }
  const std::string streams = outputOf(
      "ffprobe -v error -show_entries stream=codec_name,sample_rate,bit_rate:stream_disposition="
      "attached_pic -of compact=p=0:nk=0 " +
      quoted(path));
  EXPECT_NE(streams.find("codec_name=mp3|sample_rate=" + std::to_string(c.rateHz) +
                         "|bit_rate=" + std::to_string(c.kbps * 1000)),
            std::string::npos)
      << streams;
  EXPECT_EQ(streams.find("codec_name=png") != std::string::npos, c.meta.cover.has_value())
      << streams;
  EXPECT_EQ(outputOf("ffmpeg -v error -i " + quoted(path) + " -f null - 2>&1"), "")
      << "decodes without a complaint";
}

INSTANTIATE_TEST_SUITE_P(writeMP3, taggedMP3,
                         ::testing::Values(taggedCase{"everything", everything(), 44100, 128},
                                           taggedCase{"fieldsAndCover", withRealCover(), 48000,
                                                      320},
                                           taggedCase{"levelOnly", levelOnly(), 44100, 192},
                                           taggedCase{"untagged", tags{}, 48000, 256}),
                         [](const auto& param) { return std::string(param.param.name); });

namespace {

struct wavCase {
  const char* name;
  int rateHz;
  int kbps;
  bool tagChunks;  // the WAV has INFO and id3 chunks after its samples
};

class mp3FromWAV : public ::testing::TestWithParam<wavCase> {};

}  // namespace

// The window's MP3, made from its 16-bit WAV result, is byte for byte the console's, made from
// the signal itself: same samples, same encoder, same tags.
TEST_P(mp3FromWAV, sameBytesAsFromTheSignal) {
  using namespace fixtures;
  const wavCase& c = GetParam();
  const tempDir dir;
  stereo x = tones(c.rateHz);
  // A loud stretch beyond full scale: the WAV clamps it as the MP3 writer does.
  for (std::size_t i = 100; i < 200; ++i) x.ch[1][i] = 1.5f;
  tags inWAV;
  if (c.tagChunks) inWAV.title = "dans le WAV";
  ASSERT_TRUE(writeWAVFile((dir / "in.wav").string(), c.rateHz, 16, x, inWAV));
  const tags meta = tagFixtures::sampleTags();
  ASSERT_TRUE(writeMP3File((dir / "signal.mp3").string(), c.rateHz, c.kbps, x, meta));
  ASSERT_TRUE(writeMP3FromWAV((dir / "wav.mp3").string(), (dir / "in.wav").string(), c.kbps, meta));
  const auto fromSignal = readFile(dir / "signal.mp3");
  EXPECT_GT(fromSignal.size(), 1000u);
  EXPECT_TRUE(fromSignal == readFile(dir / "wav.mp3"));
}

INSTANTIATE_TEST_SUITE_P(writeMP3, mp3FromWAV,
                         ::testing::Values(wavCase{"canonical44100", 44100, 128, false},
                                           wavCase{"tagChunks48000", 48000, 320, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A chunk before the format and one between it and the samples are passed over; a file cut
// short gives the frames it holds.
TEST(pcm16File, walksTheChunksAndStopsAtTheEnd) {
  using namespace fixtures;
  const tempDir dir;
  const auto samples = testSignal(1000, 2, 16, 5);
  bytes data;
  for (std::int32_t v : samples) putLE(data, static_cast<std::uint32_t>(v), 2);
  bytes file = riff({chunk("JUNK", bytes(7, 1)), chunk("fmt ", fmtBody(1, 2, 22050, 16, 18)),
                     chunk("LIST", bytes(5, 2)), chunk("data", data)});
  file.resize(file.size() - 4 * 10);  // the last ten frames lost
  writeFile(dir / "x.wav", file);
  auto wav = pcm16File::open((dir / "x.wav").string());
  ASSERT_TRUE(wav) << wav.error().message;
  EXPECT_EQ(wav->rateHz(), 22050);
  EXPECT_EQ(wav->frames(), 1000u);
  std::vector<short> left(300), right(300);
  std::vector<std::int32_t> got;
  for (;;) {
    const auto n = wav->read(left, right);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    for (std::size_t i = 0; i < *n; ++i) {
      got.push_back(left[i]);
      got.push_back(right[i]);
    }
  }
  EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin()));
  EXPECT_EQ(got.size(), samples.size() - 20);
}

// What the window's MP3 cannot be made from: a WAV of another depth or channel count, a float
// WAV, bytes that are no WAV, no file; the MP3 is not created.
TEST(pcm16File, refusesWhatIsNotTwoChannelsOf16Bits) {
  using namespace fixtures;
  const tempDir dir;
  const std::string notPcm16 = "encodage MP3 impossible : WAV 16 bits stéréo attendu";
  const struct {
    const char* name;
    bytes content;
  } cases[] = {
      {"24bit.wav", pcmWAV(testSignal(10, 2, 24, 1), 2, 44100, 24)},
      {"mono.wav", pcmWAV(testSignal(10, 1, 16, 1), 1, 44100, 16)},
      {"float.wav", riff({chunk("fmt ", fmtBody(3, 2, 44100, 32)), chunk("data", bytes(80))})},
      {"dataFirst.wav", riff({chunk("data", bytes(40)), chunk("fmt ", fmtBody(1, 2, 44100, 16))})},
      {"text.wav", bytes(100, 'x')},
      {"noData.wav", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16))})},
  };
  for (const auto& c : cases) {
    writeFile(dir / c.name, c.content);
    const auto written =
        writeMP3FromWAV((dir / "out.mp3").string(), (dir / c.name).string(), 128, {});
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(written.error().message, notPcm16) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp3")) << c.name;
  }
  const auto missing = (dir / "none.wav").string();
  const auto written = writeMP3FromWAV((dir / "out.mp3").string(), missing, 128, {});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, missing + ": No such file or directory");
}

namespace {

struct phaseLog final : progress {
  std::vector<std::pair<std::string, double>> seen;
  void report(std::string_view phase, double fraction) override {
    seen.emplace_back(std::string(phase), fraction);
  }
};

}  // namespace

// The encoding is reported as "encodage MP3", from 0 to 1 without going back, from both sources.
TEST(writeMP3, reportsItsProgress) {
  using namespace fixtures;
  const tempDir dir;
  const stereo x = tones(44100);
  ASSERT_TRUE(writeWAVFile((dir / "in.wav").string(), 44100, 16, x));
  for (bool fromWAV : {false, true}) {
    phaseLog log;
    const auto out = (dir / "out.mp3").string();
    ASSERT_TRUE(fromWAV ? writeMP3FromWAV(out, (dir / "in.wav").string(), 128, {}, &log)
                        : writeMP3File(out, 44100, 128, x, {}, &log));
    ASSERT_GE(log.seen.size(), 3u) << "two seconds are three blocks";
    EXPECT_EQ(log.seen.front().second, 0);
    EXPECT_EQ(log.seen.back().second, 1);
    for (std::size_t i = 0; i < log.seen.size(); ++i) {
      EXPECT_EQ(log.seen[i].first, "encodage MP3");
      if (i > 0) {
        EXPECT_GE(log.seen[i].second, log.seen[i - 1].second);
      }
    }
  }
}

}  // namespace valix
