#include <gtest/gtest.h>

#include <limits>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "audio/readWAV.h"
#include "test_decodeFixtures.h"

namespace valix {

using namespace fixtures;

namespace {

const std::string overflowMessage =
    "rendu impossible : valeurs trop grandes (réglage ou fichier hors limites)";

bytes u8s(std::initializer_list<int> values) {
  bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

bytes f32s(std::initializer_list<float> values) {
  bytes out;
  for (float v : values) putLE(out, std::bit_cast<std::uint32_t>(v), 4);
  return out;
}

bytes f64s(std::initializer_list<double> values) {
  bytes out;
  for (double v : values) putLE(out, std::bit_cast<std::uint64_t>(v), 8);
  return out;
}

bytes fmtPCM(unsigned channels, unsigned bits, unsigned rateHz = 8000) {
  return chunk("fmt ", fmtBody(1, channels, rateHz, bits));
}

// Either a failure with its exact message, or a rate and the exact samples of both channels
// (every conversion of the reader is exact in double precision, so equality is required).
struct wavCase {
  const char* name;
  bytes file;
  std::string message;
  int rateHz = 0;
  channelData left;  // samples as a track holds them, in 32 bits
  channelData right;
};

std::vector<wavCase> wavCases() {
  const channelData ramp = {-1, 0, 0.5};
  const bytes rampData16 = u8s({0x00, 0x80, 0x00, 0x00, 0x00, 0x40});
  const bytes fmt16 = fmtPCM(1, 16);
  return {
      {"shorterThan12Bytes", u8s({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}),
       "fichier WAV invalide"},
      {"notRIFF",
       [] {
         bytes b = riff({});
         b[0] = 'X';
         return b;
       }(),
       "fichier WAV invalide"},
      {"notWAVE",
       [] {
         bytes b = riff({});
         b[8] = 'A';
         return b;
       }(),
       "fichier WAV invalide"},
      {"pcm8",
       riff({fmtPCM(1, 8), chunk("data", u8s({0x00, 0x80, 0xFF}))}),
       "",
       8000,
       {-1, 0, 0.9921875},
       {-1, 0, 0.9921875}},
      {"pcm16",
       riff({fmtPCM(2, 16), chunk("data", u8s({0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00}))}),
       "",
       8000,
       {-1, -1.0 / 32768},
       {32767.0 / 32768, 1.0 / 32768}},
      {"pcm24",
       riff({fmtPCM(1, 24),
             chunk("data", u8s({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00}))}),
       "",
       8000,
       {-1, 8388607.0 / 8388608, 1.0 / 8388608},
       {-1, 8388607.0 / 8388608, 1.0 / 8388608}},
      {"pcm32",
       riff({fmtPCM(1, 32), chunk("data", u8s({0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}))}),
       "",
       8000,
       // 2147483647 / 2^31 lies within half an ulp of 1 in 32 bits.
       {-1, 1},
       {-1, 1}},
      // 32-bit integers keep 24 significant bits, rounded to nearest, ties to even:
      // 2^24 + 1 and 2^24 + 3 (over 2^31) become 2^24 and 2^24 + 4.
      {"pcm32RoundsToNearestEven",
       riff({fmtPCM(1, 32), chunk("data", u8s({0x01, 0, 0, 0x01, 0x03, 0, 0, 0x01}))}),
       "",
       8000,
       {0x1p-7f, 0x1.000004p-7f},
       {0x1p-7f, 0x1.000004p-7f}},
      {"float32KeptBeyondFullScale",
       riff({chunk("fmt ", fmtBody(3, 2, 44100, 32)), chunk("data", f32s({1.5f, -0.25f}))}),
       "",
       44100,
       {1.5},
       {-0.25}},
      {"float64",
       riff({chunk("fmt ", fmtBody(3, 1, 96000, 64)), chunk("data", f64s({-2.25, 0.1}))}),
       "",
       96000,
       {-2.25f, 0.1f},
       {-2.25f, 0.1f}},
      // A sample that is not a number, or infinite, is silence; a large 64-bit one within the
      // 32-bit range stays.
      {"float32NonFiniteReadAsZero",
       riff({chunk("fmt ", fmtBody(3, 2, 44100, 32)),
             chunk("data", f32s({std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 0.5f}))}),
       "",
       44100,
       {0, 0},
       {0, 0.5}},
      {"float64NonFiniteReadAsZero",
       riff({chunk("fmt ", fmtBody(3, 2, 44100, 64)),
             chunk("data", f64s({std::numeric_limits<double>::infinity(), 0.25,
                                 -std::numeric_limits<double>::quiet_NaN(), -0.5, 1e38,
                                 -std::numeric_limits<float>::max()}))}),
       "",
       44100,
       {0, 0, 1e38f},
       {0.25f, -0.5f, -std::numeric_limits<float>::max()}},
      // A finite 64-bit sample that no 32-bit sample can hold would render as silence: refused,
      // in either channel, from the first value that rounds to a 32-bit infinity on.
      {"float64BeyondThe32BitRangeRefused",
       riff({chunk("fmt ", fmtBody(3, 2, 44100, 64)), chunk("data", f64s({0.5, 0.5, 1e300, 0.5}))}),
       overflowMessage},
      {"float64BeyondThe32BitRangeRefusedInTheRightChannel",
       riff({chunk("fmt ", fmtBody(3, 2, 44100, 64)), chunk("data", f64s({0.5, -1e39}))}),
       overflowMessage},
      {"float64JustBeyondTheLargestFloatRefused",
       riff({chunk("fmt ", fmtBody(3, 1, 44100, 64)), chunk("data", f64s({0x1.ffffffp127}))}),
       overflowMessage},
      // Rounds down to the largest float: still a value a track can hold.
      {"float64JustBelowTheRoundingLimitKept",
       riff(
           {chunk("fmt ", fmtBody(3, 1, 44100, 64)), chunk("data", f64s({0x1.fffffefffffffp127}))}),
       "",
       44100,
       {std::numeric_limits<float>::max()},
       {std::numeric_limits<float>::max()}},
      // Only the first two channels are read; a huge value in a dropped one is no refusal.
      {"float64BeyondThe32BitRangeInADroppedChannelIgnored",
       riff({chunk("fmt ", fmtBody(3, 3, 44100, 64)), chunk("data", f64s({0.5, 0.25, 1e300}))}),
       "",
       44100,
       {0.5f},
       {0.25f}},
      {"sixChannelsGiveTheFirstTwo",
       riff({fmtPCM(6, 8), chunk("data", u8s({0x00, 0xC0, 0x80, 0x80, 0x80, 0x80, 0x40, 0xFF, 0x80,
                                              0x80, 0x80, 0x80}))}),
       "",
       8000,
       {-1, -0.5},
       {0.5, 0.9921875}},
      {"trailingPartialFrameIgnored",
       riff({fmtPCM(2, 16), chunk("data", u8s({0, 0x80, 0, 0x40, 1, 2}))}),
       "",
       8000,
       {-1},
       {0.5}},
      {"oddListChunkIsPadded",
       riff({fmt16, chunk("LIST", bytes(25, 'x')), chunk("data", rampData16)}), "", 8000, ramp,
       ramp},
      {"oddDataSizeOnItsOwn",
       riff({fmtPCM(1, 8), chunk("data", u8s({0x00, 0x80, 0xC0})), chunk("data", u8s({0xFF}))}),
       "",
       8000,
       {0.9921875},
       {0.9921875}},
      {"dataSizeAllOnesReadsToTheEnd", riff({fmt16, chunk("data", rampData16, 0xFFFFFFFF, false)}),
       "", 8000, ramp, ramp},
      {"dataSizeBeyondTheFileIsCut", riff({fmt16, chunk("data", rampData16, 1000, false)}), "",
       8000, ramp, ramp},
      {"laterChunksReplaceEarlierOnes",
       riff({fmtPCM(2, 8), chunk("data", u8s({0x00, 0x00})), chunk("data", rampData16),
             chunk("fmt ", fmtBody(1, 1, 22050, 16))}),
       "", 22050, ramp, ramp},
      {"unknownChunksSkipped",
       riff({chunk("JUNK", bytes(7, 0)), fmt16, chunk("smpl", bytes(60, 1)),
             chunk("data", rampData16), chunk("id3 ", bytes(3, 2))}),
       "", 8000, ramp, ramp},
      {"shortFmtChunkIgnored",
       riff({fmt16, chunk("fmt ", bytes(14, 0)), chunk("data", rampData16)}), "", 8000, ramp, ramp},
      {"extensiblePCM",
       riff({chunk("fmt ", extensibleBody(1, 1, 8000, 16)), chunk("data", rampData16)}), "", 8000,
       ramp, ramp},
      {"extensibleFloat",
       riff({chunk("fmt ", extensibleBody(3, 1, 8000, 32)),
             chunk("data", f32s({-1.0f, 0.0f, 0.5f}))}),
       "", 8000, ramp, ramp},
      {"extensibleWith18ByteFmt",
       riff({chunk("fmt ", fmtBody(65534, 1, 8000, 16, 18)), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"extensibleOtherSubFormat",
       riff({chunk("fmt ", extensibleBody(2, 1, 8000, 16)), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"noFmt", riff({chunk("data", rampData16)}), "format WAV non pris en charge"},
      {"noData", riff({fmt16}), "format WAV non pris en charge"},
      {"identifiersAreCaseSensitive",
       riff({chunk("FMT ", fmtBody(1, 1, 8000, 16)), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"zeroChannels", riff({fmtPCM(0, 16), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"zeroRate", riff({fmtPCM(1, 16, 0), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"pcm12Bits", riff({fmtPCM(1, 12), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"pcm64Bits", riff({fmtPCM(1, 64), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"float16Bits", riff({chunk("fmt ", fmtBody(3, 1, 8000, 16)), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
      {"adpcm", riff({chunk("fmt ", fmtBody(2, 1, 8000, 4)), chunk("data", rampData16)}),
       "format WAV non pris en charge"},
  };
}

class readWAVRules : public ::testing::TestWithParam<wavCase> {};

TEST_P(readWAVRules, givesTheExpectedSignalOrMessage) {
  const wavCase& c = GetParam();
  const auto got = readWAV(c.file);
  if (!c.message.empty()) {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, c.message);
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->rateHz, c.rateHz);
  EXPECT_EQ(got->x.ch[0], c.left);
  EXPECT_EQ(got->x.ch[1], c.right);
}

INSTANTIATE_TEST_SUITE_P(table, readWAVRules, ::testing::ValuesIn(wavCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(readWAV, emptyDataPassesTheReaderButNotDecode) {
  const bytes file = riff({fmtPCM(2, 16), chunk("data", {})});
  const auto read = readWAV(file);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->x.frames(), 0u);
  const auto decoded = decode(file, ".wav");
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message, "fichier audio vide");
}

// A chunk claiming nearly 4 GiB in a tiny file must neither allocate for the claim nor wrap the
// walk around to an earlier position.
TEST(readWAV, hugeChunkSizesStayWithinTheFile) {
  const bytes file = riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)),
                           chunk("JUNK", u8s({1, 2}), 0xFFFFFFF0), chunk("data", u8s({0xFF}))});
  const auto got = readWAV(file);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "format WAV non pris en charge");
  const bytes dataFirst =
      riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", u8s({0x80, 0xFF}), 0xFFFFFFFE)});
  const auto cut = readWAV(dataFirst);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->x.ch[0], (channelData{0, 0.9921875}));
}

// Long files in every stored format, with enough frames (an odd count) for the conversion to
// be split over the workers: every frame lands in place, checked against the values that were
// written. A mono file fills both channels and a third channel is dropped; a non-finite float
// is read as silence wherever it falls.
TEST(readWAV, longFilesMatchTheirSamplesInEveryFormat) {
  const std::size_t frames = 140001;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {nan, inf, -inf, -nan, 3e38};
  struct formatCase {
    unsigned tag, bits, channels;
  };
  const formatCase cases[] = {{1, 8, 2},  {1, 16, 1}, {1, 16, 2}, {1, 24, 2}, {1, 24, 3},
                              {1, 32, 2}, {3, 32, 2}, {3, 64, 1}, {3, 64, 3}};
  for (const auto& c : cases) {
    const bool isFloat = c.tag == 3;
    const auto samples = testSignal(frames, c.channels, isFloat ? 24 : c.bits, c.bits);
    const double scale = std::ldexp(1.0, isFloat ? -23 : 1 - static_cast<int>(c.bits));
    std::vector<double> values(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) values[i] = samples[i] * scale;
    bytes data;
    if (isFloat) {
      // Scattered so that they land in vector lanes and tails alike.
      for (std::size_t i = 0; i < values.size(); i += 997) values[i] = specials[i % 5];
      for (double v : values) {
        if (c.bits == 32)
          putLE(data, std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4);
        else
          putLE(data, std::bit_cast<std::uint64_t>(v), 8);
      }
    } else {
      data = pcmWAV(samples, c.channels, 48000, c.bits);
    }
    const auto got = readWAV(
        isFloat ? riff({chunk("fmt ", fmtBody(3, c.channels, 48000, c.bits)), chunk("data", data)})
                : data);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    ASSERT_EQ(got->x.frames(), frames);
    const auto expected = [&](std::size_t j, unsigned channel) {
      const auto v = static_cast<float>(values[j * c.channels + channel]);
      return std::isfinite(v) ? v : 0.0f;
    };
    for (std::size_t j = 0; j < frames; ++j) {
      ASSERT_EQ(got->x.ch[0][j], expected(j, 0))
          << c.tag << "/" << c.bits << "/" << c.channels << " frame " << j;
      ASSERT_EQ(got->x.ch[1][j], expected(j, c.channels > 1 ? 1 : 0))
          << c.tag << "/" << c.bits << "/" << c.channels << " frame " << j;
    }
  }
}

// In a long file, split over the workers, one value beyond the 32-bit range is found wherever
// it falls: first frame, a worker's boundary region, last frame (a vector loop's tail).
TEST(readWAV, longFloat64FileWithOneHugeValueIsRefused) {
  const std::size_t frames = 140001;
  for (const std::size_t at : {std::size_t{0}, frames / 2, 2 * frames - 1}) {
    bytes data;
    for (std::size_t i = 0; i < 2 * frames; ++i)
      putLE(data, std::bit_cast<std::uint64_t>(i == at ? -1e300 : 0.25), 8);
    const auto got = readWAV(riff({chunk("fmt ", fmtBody(3, 2, 48000, 64)), chunk("data", data)}));
    ASSERT_FALSE(got.has_value()) << at;
    EXPECT_EQ(got.error().message, overflowMessage) << at;
  }
}

}  // namespace

}  // namespace valix
