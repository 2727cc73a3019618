#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "test_decodeFixtures.h"

namespace valix {

using namespace fixtures;

namespace {

#define REQUIRE_LAME_TOOL() \
  if (!haveTool("lame")) GTEST_SKIP() << "the lame command-line tool is not installed"

// Encodes a WAV with lame; empty when the tool fails.
bytes encodeMP3(const tempDir& dir, const bytes& wav, const std::string& options) {
  writeFile(dir / "in.wav", wav);
  const std::string command = "lame --quiet " + options + " " + quoted(dir / "in.wav") + " " +
                              quoted(dir / "out.mp3") + " 2>/dev/null";
  if (run(command) != 0) return {};
  return readFile(dir / "out.mp3");
}

// Ratio in dB of the reference's energy to the energy of the difference.
double snrDb(const channelData& got, const std::vector<double>& reference) {
  double signal = 1e-20;
  double noise = 1e-20;
  for (std::size_t j = 0; j < reference.size(); ++j) {
    signal += reference[j] * reference[j];
    noise += (got[j] - reference[j]) * (got[j] - reference[j]);
  }
  return 10 * std::log10(signal / noise);
}

struct lameCase {
  const char* name;
  unsigned rateHz;
  unsigned channels;
  const char* options;
};

class mp3Road : public ::testing::TestWithParam<lameCase> {};

// Two tones (one per channel) through lame and back: the decoder's rate, a gapless length equal
// to the input (lame's Info tag carries the encoder delay and padding), both channels equal for
// a mono stream. The waveform is checked twice: against the input within lame's coding noise
// (20 dB: lame measured at 26 dB on these tones, a wrongly scaled or channel-swapped decode lands
// near 0 dB), and, when ffmpeg is there, against ffmpeg's decode of the same file (80 dB: two
// decoders differ only by 16-bit rounding, measured at 104 dB; a one-sample shift gives < 35 dB).
TEST_P(mp3Road, decodesLameOutput) {
  REQUIRE_LAME_TOOL();
  const lameCase& c = GetParam();
  tempDir dir;
  const std::size_t frames = c.rateHz;  // one second
  std::vector<std::int32_t> samples(frames * c.channels);
  for (std::size_t j = 0; j < frames; ++j) {
    for (unsigned ch = 0; ch < c.channels; ++ch) {
      const double hz = 220.0 * (ch + 1);
      samples[j * c.channels + ch] = static_cast<std::int32_t>(
          std::lround(16000 * std::sin(2 * M_PI * hz * static_cast<double>(j) / c.rateHz)));
    }
  }
  const bytes file = encodeMP3(dir, pcmWAV(samples, c.channels, c.rateHz, 16), c.options);
  ASSERT_FALSE(file.empty());
  const auto got = decode(file, ".MP3");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->rateHz, static_cast<int>(c.rateHz));
  ASSERT_EQ(got->x.frames(), frames);
  ASSERT_EQ(got->x.ch[1].size(), frames);
  for (unsigned ch = 0; ch < 2; ++ch) {
    std::vector<double> input(frames);
    const unsigned source = c.channels == 1 ? 0 : ch;
    for (std::size_t j = 0; j < frames; ++j) input[j] = samples[j * c.channels + source] / 32768.0;
    EXPECT_GT(snrDb(got->x.ch[ch], input), 20.0) << "channel " << ch;
  }
  if (c.channels == 1) {
    EXPECT_EQ(got->x.ch[0], got->x.ch[1]);
  }

  if (!haveTool("ffmpeg")) return;
  const auto other = dir / "ffmpeg.wav";
  ASSERT_EQ(
      run("ffmpeg -v quiet -y -i " + quoted(dir / "out.mp3") + " -c:a pcm_s16le " + quoted(other)),
      0);
  const auto reference = decode(readFile(other), ".wav");
  ASSERT_TRUE(reference.has_value());
  ASSERT_EQ(reference->x.frames(), frames);
  for (unsigned ch = 0; ch < 2; ++ch) {
    EXPECT_GT(snrDb(got->x.ch[ch], widened(reference->x.ch[ch])), 80.0) << "channel " << ch;
  }
}

INSTANTIATE_TEST_SUITE_P(table, mp3Road,
                         ::testing::Values(lameCase{"stereo44100", 44100, 2, "-b 192"},
                                           lameCase{"mono44100", 44100, 1, "-m m -b 96"},
                                           lameCase{"mpeg2Stereo22050", 22050, 2, "-b 96"},
                                           lameCase{"mpeg25Mono8000", 8000, 1, "-m m -b 32"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(mp3, leadingID3v2TagIsSkipped) {
  REQUIRE_LAME_TOOL();
  tempDir dir;
  const bytes file = encodeMP3(dir, pcmWAV(testSignal(11025, 2, 16, 5), 2, 44100, 16), "-b 128");
  ASSERT_FALSE(file.empty());
  const auto plain = decode(file, ".mp3");
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};  // body of 128 bytes
  tagged.resize(tagged.size() + 128, 0);
  tagged.insert(tagged.end(), file.begin(), file.end());
  const auto got = decode(tagged, ".mp3");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->x.ch, plain->x.ch);
}

// The decoder's own message reaches the user unchanged.
TEST(mp3, decoderErrorsPassThroughUnchanged) {
  const auto path = testdata("mp3/minimp3/l3-nonstandard-big-iscf.bit");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no conformance file " << path;
  const auto got = decode(readFile(path), ".mp3");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, mpg123_plain_strerror(MPG123_RESYNC_FAIL));
}

struct complianceCase {
  const char* stream;
  int rateHz;
  unsigned channels;           // of the reference .pcm
  std::size_t leadFrames;      // frames the decoder emits before the reference starts
};

// ISO/IEC 11172-4 (and MPEG-2 LSF) compliance streams against their reference decodes. The
// references come from a floating-point decoder; libmpg123 rounds its own synthesis to 16 bits,
// so a sample may differ by one step (the notes beside the files report a largest difference of
// 1). libmpg123 may emit one frame more at the end, so the reference must be covered, not matched
// in length. l3-sin1k0db's reference starts two MPEG frames (2 × 1152 samples) later.
TEST(mp3Compliance, matchesTheReferenceDecodesWithinOneStep) {
  const auto root = testdata("mp3/minimp3");
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no conformance files at " << root;
  const std::vector<complianceCase> cases = {
      {"l3-compl", 48000, 1, 0},     {"l3-he_32khz", 32000, 1, 0},    {"l3-he_44khz", 44100, 1, 0},
      {"l3-he_48khz", 48000, 1, 0},  {"l3-he_free", 44100, 2, 0},     {"l3-hecommon", 44100, 2, 0},
      {"l3-si", 44100, 1, 0},        {"l3-si_block", 44100, 1, 0},    {"l3-si_huff", 44100, 1, 0},
      {"M2L3_compl24", 24000, 1, 0}, {"l3-sin1k0db", 44100, 2, 2304},
  };
  for (const complianceCase& c : cases) {
    SCOPED_TRACE(c.stream);
    const auto got = decode(readFile(root / (std::string(c.stream) + ".bit")), ".mp3");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->rateHz, c.rateHz);
    const bytes pcm = readFile(root / (std::string(c.stream) + ".pcm"));
    const std::size_t referenceFrames = pcm.size() / (2 * c.channels);
    ASSERT_GT(referenceFrames, 0u);
    ASSERT_GE(got->x.frames(), c.leadFrames + referenceFrames);
    double largestSteps = 0;
    for (std::size_t j = 0; j < referenceFrames; ++j) {
      for (unsigned ch = 0; ch < 2; ++ch) {
        const std::size_t at = 2 * (j * c.channels + (c.channels == 1 ? 0 : ch));
        const auto expected = static_cast<std::int16_t>(pcm[at] | (pcm[at + 1] << 8));
        const double steps = std::abs(got->x.ch[ch][c.leadFrames + j] * 32768.0 - expected);
        largestSteps = std::max(largestSteps, steps);
      }
    }
    EXPECT_LE(largestSteps, 1.0);
    if (c.channels == 1) {
      EXPECT_EQ(got->x.ch[0], got->x.ch[1]);
    }
  }
}

// Illegal, damaged, truncated and tag-only streams end in a signal or a message, never a crash.
TEST(mp3Compliance, damagedStreamsEndInASignalOrAMessage) {
  const auto root = testdata("mp3");
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no conformance files at " << root;
  int files = 0;
  int failures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (extension != ".bit" && extension != ".mp3") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto got = decode(readFile(entry.path()), ".mp3");
    ++files;
    if (got) {
      EXPECT_GT(got->rateHz, 0);
      EXPECT_EQ(got->x.ch[0].size(), got->x.ch[1].size());
    } else {
      ++failures;
      EXPECT_FALSE(got.error().message.empty());
    }
  }
  EXPECT_GE(files, 90);
  EXPECT_GT(failures, 0);  // the damaged ones do not all pass as music
}

}  // namespace

}  // namespace valix
