#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "audio/readFLAC.h"
#include "audio/readWAV.h"
#include "test_decodeFixtures.h"

namespace valix {

using namespace fixtures;

namespace {

const std::string damaged = "fichier FLAC endommagé";

// Encodes integer samples with the reference encoder; empty when the tool fails.
bytes encodeFLAC(const tempDir& dir, const std::vector<std::int32_t>& samples, unsigned channels,
                 unsigned rateHz, unsigned bits, const std::string& options = "") {
  writeFile(dir / "in.wav", pcmWAV(samples, channels, rateHz, bits));
  const std::string command = "flac --silent --force --no-padding " + options + " -o " +
                              quoted(dir / "out.flac") + " " + quoted(dir / "in.wav") +
                              " 2>/dev/null";
  if (run(command) != 0) return {};
  return readFile(dir / "out.flac");
}

#define REQUIRE_FLAC_TOOL() \
  if (!haveTool("flac")) GTEST_SKIP() << "the flac command-line tool is not installed"

void expectFailure(const bytes& file, const std::string& message) {
  const auto got = readFLAC(file);
  ASSERT_FALSE(got.has_value()) << "decoded " << got->x.frames() << " frames";
  EXPECT_EQ(got.error().message, message);
}

struct roundTripCase {
  const char* name;
  unsigned bits;
  unsigned channels;
  unsigned rateHz;
  std::size_t frames;
  const char* options;
};

class readFLACRoundTrip : public ::testing::TestWithParam<roundTripCase> {};

// Lossless round trip: every decoded sample equals the written integer over 2^(bits-1); a mono
// stream fills both outputs and a third channel is dropped.
TEST_P(readFLACRoundTrip, givesBackTheEncodedIntegers) {
  REQUIRE_FLAC_TOOL();
  const roundTripCase& c = GetParam();
  tempDir dir;
  auto samples = testSignal(c.frames, c.channels, c.bits, c.frames + c.bits);
  samples[0] = -(1 << (c.bits - 1));  // full negative scale must come out as exactly -1
  const bytes file = encodeFLAC(dir, samples, c.channels, c.rateHz, c.bits, c.options);
  ASSERT_FALSE(file.empty());
  const auto got = decode(file, ".flac");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->rateHz, static_cast<int>(c.rateHz));
  ASSERT_EQ(got->x.frames(), c.frames);
  ASSERT_EQ(got->x.ch[1].size(), c.frames);
  EXPECT_EQ(got->x.ch[0][0], -1.0);
  const double scale = std::ldexp(1.0, 1 - static_cast<int>(c.bits));
  for (std::size_t j = 0; j < c.frames; ++j) {
    const std::size_t right = c.channels > 1 ? 1 : 0;
    ASSERT_EQ(got->x.ch[0][j], samples[j * c.channels] * scale) << j;
    ASSERT_EQ(got->x.ch[1][j], samples[j * c.channels + right] * scale) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(table, readFLACRoundTrip,
                         ::testing::Values(roundTripCase{"stereo16", 16, 2, 44100, 20000, ""},
                                           roundTripCase{"mono16", 16, 1, 44100, 9000, ""},
                                           roundTripCase{"stereo24SmallBlocks", 24, 2, 96000, 7000,
                                                         "--blocksize=192 -8"},
                                           roundTripCase{"mono8", 8, 1, 8000, 5000, "-0"},
                                           roundTripCase{"threeChannels16", 16, 3, 48000, 6000,
                                                         "--channel-map=none"}),
                         [](const auto& row) { return std::string(row.param.name); });

class readFLACDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveTool("flac")) GTEST_SKIP() << "the flac command-line tool is not installed";
    file = encodeFLAC(dir, testSignal(frames, 2, 16, 11), 2, 44100, 16, "--blocksize=1024");
    ASSERT_FALSE(file.empty());
  }
  static constexpr std::size_t frames = 10 * 1024;
  tempDir dir;
  bytes file;
};

// A file cut anywhere inside its last frame is refused, never returned shorter.
TEST_F(readFLACDamage, truncatedLastFrameIsRefused) {
  ASSERT_TRUE(readFLAC(file).has_value());
  for (std::size_t cut : {1, 2, 5, 40, 300}) {
    SCOPED_TRACE(cut);
    expectFailure(bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(cut)), damaged);
  }
}

TEST_F(readFLACDamage, corruptedFrameFailsItsCRC) {
  bytes corrupted = file;
  corrupted[corrupted.size() * 2 / 3] ^= 0x10;
  expectFailure(corrupted, damaged);
}

TEST_F(readFLACDamage, trailingGarbageIsDamage) {
  bytes longer = file;
  longer.insert(longer.end(), {'T', 'A', 'G', 0, 0, 0});
  expectFailure(longer, damaged);
}

// ID3v2 header: "ID3", version 4.0, flags, size in four 7-bit bytes (here 300 = 2·128 + 44).
TEST_F(readFLACDamage, leadingID3v2TagIsSkipped) {
  const auto plain = readFLAC(file);
  ASSERT_TRUE(plain.has_value());
  for (const std::uint8_t flags : {std::uint8_t{0x00}, std::uint8_t{0x10}}) {
    SCOPED_TRACE(static_cast<int>(flags));
    bytes tagged = {'I', 'D', '3', 4, 0, flags, 0, 0, 2, 44};
    tagged.resize(tagged.size() + 300 + (flags ? 10 : 0), 0);
    tagged.insert(tagged.end(), file.begin(), file.end());
    const auto got = readFLAC(tagged);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->x.ch, plain->x.ch);
  }
}

TEST_F(readFLACDamage, notAFLACStreamIsInvalid) {
  expectFailure(bytes(file.begin(), file.begin() + 4), "fichier FLAC invalide");
  bytes renamed = file;
  renamed[0] = 'F';
  expectFailure(renamed, "fichier FLAC invalide");
  bytes cutMetadata(file.begin(), file.begin() + 20);
  expectFailure(cutMetadata, "fichier FLAC invalide");
}

// STREAMINFO sits after "fLaC" and its 4-byte block header: min/max block size (2+2 bytes),
// min/max frame size (3+3), then 20 bits of rate, 3 of channels-1, 5 of bits-1, 36 of length.
constexpr std::size_t streamInfoBits = 8 + 10;

TEST_F(readFLACDamage, unsupportedStreamInfoIsRefused) {
  bytes zeroRate = file;
  zeroRate[streamInfoBits] = 0;
  zeroRate[streamInfoBits + 1] = 0;
  zeroRate[streamInfoBits + 2] &= 0x0F;
  expectFailure(zeroRate, "format FLAC non pris en charge");
  bytes threeBits = file;  // bits-1 = 2
  threeBits[streamInfoBits + 2] &= 0xFE;
  threeBits[streamInfoBits + 3] =
      static_cast<std::uint8_t>((threeBits[streamInfoBits + 3] & 0x0F) | 0x20);
  expectFailure(threeBits, "format FLAC non pris en charge");
}

// A total-samples field claiming 2^36-1 samples is believed only as far as the file's size
// allows when reserving, and the real length comes out.
TEST_F(readFLACDamage, lyingTotalSamplesNeitherReservesNorTruncates) {
  bytes lying = file;
  lying[streamInfoBits + 3] |= 0x0F;
  for (std::size_t i = 4; i < 8; ++i) lying[streamInfoBits + i] = 0xFF;
  const auto got = readFLAC(lying);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->x.frames(), frames);
  EXPECT_LE(got->x.ch[0].capacity(), 4 * lying.size());
}

struct lengthCase {
  const char* name;
  std::size_t frames;
  bool accepted;
};

class readFLACLimit : public ::testing::TestWithParam<lengthCase> {};

// The limit is 7860 s at the file's rate; 100 Hz keeps the files small. The encoder's blocks
// are 4096 samples, so "7860 s plus one frame" ends 4096 samples past the limit.
TEST_P(readFLACLimit, refusesTracksLongerThan7860Seconds) {
  REQUIRE_FLAC_TOOL();
  tempDir dir;
  const lengthCase& c = GetParam();
  const bytes file =
      encodeFLAC(dir, std::vector<std::int32_t>(c.frames, 0), 1, 100, 16, "--blocksize=4096");
  ASSERT_FALSE(file.empty());
  const auto got = readFLAC(file);
  if (c.accepted) {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->x.frames(), c.frames);
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "fichier trop long (2 h 10 maximum)");
  }
}

INSTANTIATE_TEST_SUITE_P(table, readFLACLimit,
                         ::testing::Values(lengthCase{"s7850", 785000, true},
                                           lengthCase{"s7860", 786000, true},
                                           lengthCase{"s7860PlusOneFrame", 786000 + 4096, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Files that this reader refuses on purpose although the reference tool plays them: STREAMINFO
// missing or not first, or no "fLaC" marker at the start.
const std::vector<std::pair<std::string, std::string>> refusedOnPurpose = {
    {"faulty/06 - missing streaminfo metadata block.flac", "fichier FLAC invalide"},
    {"faulty/07 - other metadata blocks preceding streaminfo metadata block.flac",
     "fichier FLAC invalide"},
    {"uncommon/10 - file starting at frame header.flac", "fichier FLAC invalide"},
    {"uncommon/11 - file starting with unparsable data.flac", "fichier FLAC invalide"},
};

// The STREAMINFO total-samples field of a file that starts with "fLaC" (0 when unknown).
std::uint64_t streamInfoTotal(const bytes& file) {
  if (file.size() < streamInfoBits + 8) return 0;
  std::uint64_t total = file[streamInfoBits + 3] & 0x0F;
  for (std::size_t i = 4; i < 8; ++i) total = (total << 8) | file[streamInfoBits + i];
  return total;
}

// The cellar notes say this file holds 109487 samples although STREAMINFO claims 39842; the
// reference tool stops at the claim, we decode what is there.
constexpr const char* lyingTotal = "faulty/05 - wrong total number of samples.flac";
constexpr std::size_t lyingTotalRealFrames = 109487;

// Enough samples to span more than one frame of every file (the largest block is 65535).
constexpr std::uint64_t comparedFrames = 70000;

// Every conformance file ends in a signal or a message. Where the reference decoder accepts a
// file, our first two channels equal its output sample for sample over the first frames (its
// WAV keeps odd bit depths left-aligned in the container, which scales to the same values), and
// our length is the STREAMINFO length.
TEST(readFLACConformance, matchesTheReferenceDecoder) {
  const auto root = testdata("flac");
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no conformance files at " << root;
  REQUIRE_FLAC_TOOL();
  tempDir dir;
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".flac") continue;
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    SCOPED_TRACE(name);
    const bytes file = readFile(entry.path());
    const auto got = readFLAC(file);
    if (got) {
      ASSERT_EQ(got->x.ch[0].size(), got->x.ch[1].size());
    } else {
      EXPECT_FALSE(got.error().message.empty());
    }
    const auto special = std::find_if(refusedOnPurpose.begin(), refusedOnPurpose.end(),
                                      [&](const auto& p) { return p.first == name; });
    if (special != refusedOnPurpose.end()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message, special->second);
      continue;
    }
    const std::uint64_t total = streamInfoTotal(file);
    const std::uint64_t frames = total == 0 ? 0 : std::min(total, comparedFrames);
    const auto reference = dir / "ref.wav";
    const std::string until = frames ? " --until=" + std::to_string(frames) : "";
    if (run("flac --silent --decode --force" + until + " -o " + quoted(reference) + " " +
            quoted(entry.path()) + " 2>/dev/null") != 0) {
      continue;  // the reference refuses it too; a message or a signal is all we ask
    }
    const auto expected = readWAV(readFile(reference));
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->rateHz, expected->rateHz);
    const std::size_t prefix = expected->x.frames();
    ASSERT_GE(got->x.frames(), prefix);
    for (int c = 0; c < 2; ++c) {
      EXPECT_TRUE(
          std::equal(expected->x.ch[c].begin(), expected->x.ch[c].end(), got->x.ch[c].begin()));
    }
    if (name == lyingTotal) {
      EXPECT_EQ(got->x.frames(), lyingTotalRealFrames);
    } else if (total != 0) {
      EXPECT_EQ(got->x.frames(), total);
    } else {
      EXPECT_EQ(got->x.frames(), prefix);
    }
    ++compared;
  }
  EXPECT_GE(compared, 50);
}

}  // namespace

}  // namespace valix
