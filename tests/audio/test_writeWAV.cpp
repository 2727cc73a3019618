#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "audio/bufferedWriter.h"
#include "audio/wavHeader.h"
#include "audio/writeWAV.h"
#include "test_decodeFixtures.h"
#include "test_fileSizeLimit.h"

namespace valix {

namespace {

const std::string tooBig =
    "résultat trop gros pour un WAV : choisissez 16 bits ou une fréquence plus basse";

// Keeps every byte and the size of every write it receives.
struct memorySink : byteSink {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> writes;
  status write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    writes.push_back(b.size());
    return {};
  }
};

// Accepts nothing: every write fails and is counted.
struct failingSink : byteSink {
  int calls = 0;
  status write(std::span<const std::uint8_t>) override {
    ++calls;
    return fail("disque plein");
  }
};

std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
  return v;
}

std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) {
  return {b.begin() + at, b.begin() + at + 4};
}

stereo signal(std::vector<double> left, std::vector<double> right) {
  stereo x;
  x.ch[0] = narrowed(left);
  x.ch[1] = narrowed(right);
  return x;
}

// Independent reference for one sample: clamp, scale, std::round (halves away from zero).
std::int32_t reference(double v, int bits) {
  const double scale = std::ldexp(1.0, bits - 1) - 1;
  return static_cast<std::int32_t>(std::round(std::clamp(v, -1.0, 1.0) * scale));
}

std::int32_t sampleAt(const std::vector<std::uint8_t>& b, std::size_t index, int bits) {
  const int bytes = bits / 8;
  const std::uint32_t raw = le(b, wavHeaderBytes + index * bytes, bytes);
  const int unused = 32 - bits;
  return static_cast<std::int32_t>(raw << unused) >> unused;
}

struct headerCase {
  int rateHz, bits;
  std::size_t frames;
  std::uint32_t riffBytes, bytesPerSecond, bytesPerFrame, dataBytes;
};

TEST(writeWAV, canonicalHeader) {
  const headerCase cases[] = {
      {44100, 16, 3, 48, 176400, 4, 12},  // the 56-byte file
      {96000, 24, 2, 48, 576000, 6, 12},
      {48000, 24, 0, 36, 288000, 6, 0},
  };
  for (const auto& c : cases) {
    memorySink sink;
    ASSERT_TRUE(writeWAVTo(sink, c.rateHz, c.bits,
                           signal(std::vector<double>(c.frames), std::vector<double>(c.frames))));
    const auto& b = sink.bytes;
    ASSERT_EQ(b.size(), 44 + c.dataBytes);
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(le(b, 4, 4), c.riffBytes);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le(b, 16, 4), 16u);
    EXPECT_EQ(le(b, 20, 2), 1u);  // integer PCM
    EXPECT_EQ(le(b, 22, 2), 2u);  // channels
    EXPECT_EQ(le(b, 24, 4), static_cast<std::uint32_t>(c.rateHz));
    EXPECT_EQ(le(b, 28, 4), c.bytesPerSecond);
    EXPECT_EQ(le(b, 32, 2), c.bytesPerFrame);
    EXPECT_EQ(le(b, 34, 2), static_cast<std::uint32_t>(c.bits));
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le(b, 40, 4), c.dataBytes);
  }
}

struct sampleCase {
  int bits;
  double value;
  std::vector<std::uint8_t> bytes;
};

TEST(writeWAV, samplesAreScaledRoundedAndLittleEndian) {
  const double inf = std::numeric_limits<double>::infinity();
  const sampleCase cases[] = {
      {16, 1.0, {0xFF, 0x7F}},
      {16, -1.0, {0x01, 0x80}},
      {16, 0.5, {0x00, 0x40}},         // 16383.5 rounds away from zero to 16384
      {16, -0.5, {0x00, 0xC0}},        // −16383.5 rounds to −16384
      {16, 1.5, {0xFF, 0x7F}},         // clamped to 1
      {16, -7.0, {0x01, 0x80}},        // clamped to −1
      {16, 0.0, {0x00, 0x00}},
      {16, std::nan(""), {0x01, 0x80}},  // a NaN must not become an out-of-range integer
      {16, -std::nan(""), {0x01, 0x80}}, // whatever its sign bit
      {16, inf, {0xFF, 0x7F}},
      {16, -inf, {0x01, 0x80}},
      {24, 1.0, {0xFF, 0xFF, 0x7F}},
      {24, -1.0, {0x01, 0x00, 0x80}},
      {24, 0.5, {0x00, 0x00, 0x40}},   // 4194303.5 rounds to 4194304
      {24, -0.25, {0x00, 0x00, 0xE0}}, // −2097151.75 rounds to −2097152
      {24, 1.0000001, {0xFF, 0xFF, 0x7F}},
  };
  // A run of the same value goes through the converter's vector lanes and its scalar tail.
  constexpr std::size_t run = 19;
  for (const auto& c : cases) {
    memorySink sink;
    ASSERT_TRUE(
        writeWAVTo(sink, 44100, c.bits,
                   signal(std::vector<double>(run, c.value), std::vector<double>(run, 0.0))));
    const std::size_t frameBytes = 2 * c.bytes.size();
    for (std::size_t i = 0; i < run; ++i) {
      const auto at = sink.bytes.begin() + 44 + static_cast<std::ptrdiff_t>(i * frameBytes);
      EXPECT_EQ(std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(c.bytes.size())),
                c.bytes)
          << c.bits << " bits, value " << c.value << ", frame " << i;
    }
  }
}

TEST(writeWAV, framesInterleaveLeftThenRightAcrossChunks) {
  // 10000 frames cross the converter's internal chunks; every sample is compared with the
  // reference conversion, including values a hair around the rounding halves.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.2, 1.2);
  for (int bits : {16, 24}) {
    const double scale = std::ldexp(1.0, bits - 1) - 1;
    std::vector<double> l(10000), r(10000);
    for (std::size_t i = 0; i < l.size(); ++i) {
      l[i] = u(rng);
      r[i] = i % 3 == 0 ? (std::floor(u(rng) * scale) + 0.5) / scale : u(rng);
    }
    memorySink sink;
    ASSERT_TRUE(writeWAVTo(sink, 48000, bits, signal(l, r)));
    ASSERT_EQ(sink.bytes.size(), 44u + l.size() * 2 * (bits / 8));
    // The track holds its samples in 32 bits: the reference converts the stored values.
    for (std::size_t i = 0; i < l.size(); ++i) {
      ASSERT_EQ(sampleAt(sink.bytes, 2 * i, bits), reference(static_cast<float>(l[i]), bits)) << i;
      ASSERT_EQ(sampleAt(sink.bytes, 2 * i + 1, bits), reference(static_cast<float>(r[i]), bits))
          << i;
    }
  }
}

TEST(writeWAV, sizeLimitAt24BitsAnd96kHz) {
  // 576000 bytes per second; the data may not exceed 4294967259 bytes.
  const auto fits = wavHeader(96000, 24, 7456ull * 96000);
  ASSERT_TRUE(fits);
  EXPECT_EQ(le({fits->begin(), fits->end()}, 40, 4), 7456u * 576000u);
  EXPECT_EQ(le({fits->begin(), fits->end()}, 4, 4), 7456u * 576000u + 36);
  const auto over = wavHeader(96000, 24, 7457ull * 96000);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, tooBig);
  // The last frame that fits and the first that does not, at 16 bits.
  EXPECT_TRUE(wavHeader(44100, 16, 4294967259ull / 4));
  EXPECT_FALSE(wavHeader(44100, 16, 4294967259ull / 4 + 1));
}

TEST(writeWAV, outputGoesThroughOneMebibyteBuffer) {
  const std::size_t frames = 300000;  // 1200044 bytes at 16 bits
  const stereo x = signal(std::vector<double>(frames, 0.25), std::vector<double>(frames, -0.25));
  memorySink plain;
  ASSERT_TRUE(writeWAVTo(plain, 44100, 16, x));
  EXPECT_EQ(plain.writes, (std::vector<std::size_t>{1048576, 1200044 - 1048576}));

  // A large enough buffered writer is used as it is: nothing reaches its sink before its flush.
  memorySink behind;
  bufferedWriter big(behind, 2 * bufferedWriter::defaultBytes);
  ASSERT_TRUE(writeWAVTo(big, 44100, 16, x));
  EXPECT_EQ(behind.writes, (std::vector<std::size_t>{1200044}));
  EXPECT_EQ(behind.bytes, plain.bytes);

  // A small one is wrapped, so it only sees 1 MiB writes.
  memorySink behindSmall;
  bufferedWriter small(behindSmall, 1000);
  ASSERT_TRUE(writeWAVTo(small, 44100, 16, x));
  EXPECT_EQ(behindSmall.bytes, plain.bytes);
  EXPECT_EQ(behindSmall.writes.front(), 1048576u);
}

TEST(writeWAV, sinkFailureStopsOutputAndIsReturned) {
  const std::size_t frames = 600000;  // more than one buffer's worth
  failingSink sink;
  const auto written =
      writeWAVTo(sink, 44100, 24, signal(std::vector<double>(frames), std::vector<double>(frames)));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "disque plein");
  EXPECT_EQ(sink.calls, 1);
}

TEST(writeWAV, fileMatchesStreamAndReplacesOldContent) {
  fixtures::tempDir dir;
  const auto path = dir.path / "out.wav";
  { std::ofstream(path) << std::string(5000, 'x'); }
  const stereo x = signal({0.1, -0.2, 0.3}, {0.4, -0.5, 0.6});
  ASSERT_TRUE(writeWAVFile(path.string(), 44100, 24, x));
  memorySink sink;
  ASSERT_TRUE(writeWAVTo(sink, 44100, 24, x));
  EXPECT_EQ(fixtures::readFile(path), sink.bytes);
}

// A full disk is the one failure told in French, without the path: on the window road the path is
// the private folder's.
TEST(writeWAV, fileSystemErrorsCarryPathAndSystemMessageButAFullDiskIsToldInFrench) {
  fixtures::tempDir dir;
  const std::string missing = (dir.path / "nope" / "out.wav").string();
  const auto created = writeWAVFile(missing, 44100, 16, signal({0}, {0}));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, missing + ": " + std::strerror(ENOENT));

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  const auto full = writeWAVFile("/dev/full", 44100, 16, signal({0}, {0}));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "plus de place sur le disque pour le résultat");
}

// A write that fails midway (a 1 MiB file-size limit: EFBIG at the second buffer) leaves the
// final name as it was, the previous file or none, and no temporary file beside it.
TEST(writeWAV, failedWriteLeavesTheFinalNameAsItWas) {
  const std::size_t frames = 400000;
  const stereo x = signal(std::vector<double>(frames), std::vector<double>(frames));
  for (const bool previous : {false, true}) {
    fixtures::tempDir dir;
    const auto path = dir.path / "part.wav";
    const stereo old = signal({0.25}, {-0.25});
    if (previous) {
      ASSERT_TRUE(writeWAVFile(path.string(), 8000, 16, old));
    }
    const auto before = previous ? fixtures::readFile(path) : std::vector<std::uint8_t>{};
    status written;
    {
      fileSizeLimit limit(1048576);
      ASSERT_TRUE(limit.ok());
      written = writeWAVFile(path.string(), 44100, 16, x);
    }
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, path.string() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(std::filesystem::exists(path), previous);
    if (previous) {
      EXPECT_EQ(fixtures::readFile(path), before);
    }
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.path), {});
    EXPECT_EQ(entries, previous ? 1 : 0) << "a temporary file was left behind";
  }
}

// The file behind a symbolic link is replaced and the link stays; a device is written in place.
TEST(writeWAV, linksStayLinksAndDevicesAreWrittenInPlace) {
  fixtures::tempDir dir;
  const auto target = dir.path / "target.wav";
  const auto link = dir.path / "link.wav";
  { std::ofstream(target) << "old"; }
  std::filesystem::create_symlink(target, link);
  const stereo x = signal({0.1, -0.2}, {0.3, -0.4});
  ASSERT_TRUE(writeWAVFile(link.string(), 44100, 16, x));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  memorySink sink;
  ASSERT_TRUE(writeWAVTo(sink, 44100, 16, x));
  EXPECT_EQ(fixtures::readFile(target), sink.bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
  ASSERT_TRUE(writeWAVFile("/dev/null", 44100, 16, x));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace

}  // namespace valix
