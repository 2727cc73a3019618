#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/bufferedWriter.h"
#include "audio/wavHeader.h"
#include "audio/writeWAV.h"

namespace {

const std::string tooBig = "résultat trop gros pour un WAV : choisissez 16 bits ou une fréquence plus basse";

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

std::string tag(const std::vector<std::uint8_t>& b, std::size_t at) { return {b.begin() + at, b.begin() + at + 4}; }

stereo signal(std::vector<double> left, std::vector<double> right) {
  stereo x;
  x.ch[0] = std::move(left);
  x.ch[1] = std::move(right);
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

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct tempDir {
  std::filesystem::path path;
  tempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "valix-wav-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~tempDir() { std::filesystem::remove_all(path); }
};

TEST(writeWAV, headerOfThreeFramesAt16Bits) {
  memorySink sink;
  ASSERT_TRUE(writeWAVTo(sink, 44100, 16, signal({0, 0, 0}, {0, 0, 0})));
  const auto& b = sink.bytes;
  ASSERT_EQ(b.size(), 56u);
  EXPECT_EQ(tag(b, 0), "RIFF");
  EXPECT_EQ(le(b, 4, 4), 48u);
  EXPECT_EQ(tag(b, 8), "WAVE");
  EXPECT_EQ(tag(b, 12), "fmt ");
  EXPECT_EQ(le(b, 16, 4), 16u);
  EXPECT_EQ(le(b, 20, 2), 1u);
  EXPECT_EQ(le(b, 22, 2), 2u);
  EXPECT_EQ(le(b, 24, 4), 44100u);
  EXPECT_EQ(le(b, 28, 4), 176400u);
  EXPECT_EQ(le(b, 32, 2), 4u);
  EXPECT_EQ(le(b, 34, 2), 16u);
  EXPECT_EQ(tag(b, 36), "data");
  EXPECT_EQ(le(b, 40, 4), 12u);
}

TEST(writeWAV, headerAt24Bits) {
  memorySink sink;
  ASSERT_TRUE(writeWAVTo(sink, 96000, 24, signal({0, 0}, {0, 0})));
  const auto& b = sink.bytes;
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(le(b, 4, 4), 48u);
  EXPECT_EQ(le(b, 24, 4), 96000u);
  EXPECT_EQ(le(b, 28, 4), 576000u);
  EXPECT_EQ(le(b, 32, 2), 6u);
  EXPECT_EQ(le(b, 34, 2), 24u);
  EXPECT_EQ(le(b, 40, 4), 12u);
}

struct sampleCase {
  int bits;
  double value;
  std::vector<std::uint8_t> bytes;
};

TEST(writeWAV, samplesAreScaledRoundedAndLittleEndian) {
  const sampleCase cases[] = {
      {16, 1.0, {0xFF, 0x7F}},
      {16, -1.0, {0x01, 0x80}},
      {16, 0.5, {0x00, 0x40}},         // 16383.5 rounds away from zero to 16384
      {16, -0.5, {0x00, 0xC0}},        // −16383.5 rounds to −16384
      {16, 1.5, {0xFF, 0x7F}},         // clamped to 1
      {16, -7.0, {0x01, 0x80}},        // clamped to −1
      {16, 0.0, {0x00, 0x00}},
      {16, std::nan(""), {0x01, 0x80}},  // a NaN must not become an out-of-range integer
      {24, 1.0, {0xFF, 0xFF, 0x7F}},
      {24, -1.0, {0x01, 0x00, 0x80}},
      {24, 0.5, {0x00, 0x00, 0x40}},   // 4194303.5 rounds to 4194304
      {24, -0.25, {0x00, 0x00, 0xE0}}, // −2097151.75 rounds to −2097152
  };
  for (const auto& c : cases) {
    memorySink sink;
    ASSERT_TRUE(writeWAVTo(sink, 44100, c.bits, signal({c.value}, {0.0})));
    const std::vector<std::uint8_t> got(sink.bytes.begin() + 44, sink.bytes.begin() + 44 + c.bytes.size());
    EXPECT_EQ(got, c.bytes) << c.bits << " bits, value " << c.value;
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
    for (std::size_t i = 0; i < l.size(); ++i) {
      ASSERT_EQ(sampleAt(sink.bytes, 2 * i, bits), reference(l[i], bits)) << i;
      ASSERT_EQ(sampleAt(sink.bytes, 2 * i + 1, bits), reference(r[i], bits)) << i;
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
  const auto written = writeWAVTo(sink, 44100, 24, signal(std::vector<double>(frames), std::vector<double>(frames)));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "disque plein");
  EXPECT_EQ(sink.calls, 1);
}

TEST(writeWAV, fileMatchesStreamAndReplacesOldContent) {
  tempDir dir;
  const auto path = dir.path / "out.wav";
  { std::ofstream(path) << std::string(5000, 'x'); }
  const stereo x = signal({0.1, -0.2, 0.3}, {0.4, -0.5, 0.6});
  ASSERT_TRUE(writeWAVFile(path.string(), 44100, 24, x));
  memorySink sink;
  ASSERT_TRUE(writeWAVTo(sink, 44100, 24, x));
  EXPECT_EQ(fileBytes(path), sink.bytes);
}

TEST(writeWAV, fileSystemErrorsCarryPathAndSystemMessage) {
  tempDir dir;
  const std::string missing = (dir.path / "nope" / "out.wav").string();
  const auto created = writeWAVFile(missing, 44100, 16, signal({0}, {0}));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, missing + ": " + std::strerror(ENOENT));

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable here";
  const auto full = writeWAVFile("/dev/full", 44100, 16, signal({0}, {0}));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, std::string("/dev/full: ") + std::strerror(ENOSPC));
}

TEST(writeWAV, partlyWrittenFileStays) {
  // A file-size limit of 1 MiB makes the second buffer's write fail with EFBIG.
  tempDir dir;
  const auto path = dir.path / "part.wav";
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1048576;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::size_t frames = 400000;
  const auto written = writeWAVFile(path.string(), 44100, 16, signal(std::vector<double>(frames), std::vector<double>(frames)));
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, path.string() + ": " + std::strerror(EFBIG));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
}

}  // namespace
