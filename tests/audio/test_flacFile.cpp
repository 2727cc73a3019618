/*
 * Checks the FLAC writer by decoding its output with libFLAC, and with the flac tool when it is
 * installed, and comparing the result with an integer conversion of the float input written here
 * on its own. decodeWithLibFLAC registers three callbacks that fill one decodedFLAC record with
 * the samples, each frame's block size, coded first sample and end position, and the STREAMINFO
 * block. The table of signals drives the round-trip tests through filled and make. Further tests
 * cover the frame numbering, an empty signal, replacing a file, and creation and write errors.
 */
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/flacHeader.h"
#include "audio/md5.h"
#include "audio/writeFLAC.h"
#include "audio/writeWAV.h"
#include "test_decodeFixtures.h"
#include "test_fileSizeLimit.h"

namespace valix {

namespace {

using bytes = std::vector<std::uint8_t>;

// Everything a reference decoder (libFLAC) reports about a file.
struct decodedFLAC {
  // False until decoder init succeeds; onError clears it again, so any error reported while
  // decoding leaves it false.
  bool ok = false;
  bool md5Matches = false;
  FLAC__StreamMetadata_StreamInfo info{};
  std::array<std::vector<std::int32_t>, 2> samples;
  std::vector<std::uint32_t> blockSizes;
  std::vector<std::uint64_t> firstSamples;  // from each frame's coded number
  std::vector<std::uint64_t> frameEnds;     // byte position after each frame
};

// Aborts on any frame without exactly two channels, because the record keeps only two sample
// vectors. For every other frame it records the block size, the coded first sample and the
// decoder's byte position, then appends blocksize samples per channel.
FLAC__StreamDecoderWriteStatus onFrame(const FLAC__StreamDecoder* d, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* user) {
  auto& out = *static_cast<decodedFLAC*>(user);
  if (frame->header.channels != 2) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  out.blockSizes.push_back(frame->header.blocksize);
  out.firstSamples.push_back(frame->header.number.sample_number);
  FLAC__uint64 position = 0;
  FLAC__stream_decoder_get_decode_position(d, &position);
  out.frameEnds.push_back(position);
  for (int c = 0; c < 2; ++c)
    out.samples[c].insert(out.samples[c].end(), buffer[c], buffer[c] + frame->header.blocksize);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Only STREAMINFO is kept; any other metadata block is ignored.
void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
  if (m->type == FLAC__METADATA_TYPE_STREAMINFO)
    static_cast<decodedFLAC*>(user)->info = m->data.stream_info;
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
  static_cast<decodedFLAC*>(user)->ok = false;
}

decodedFLAC decodeWithLibFLAC(const std::string& path) {
  decodedFLAC out;
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  FLAC__stream_decoder_set_md5_checking(d, true);
  if (FLAC__stream_decoder_init_file(d, path.c_str(), onFrame, onMetadata, onError, &out) ==
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    out.ok = true;
    // ok is set before processing so that onError can clear it while decoding runs; the && keeps
    // that cleared value even when processing itself returns true.
    out.ok = FLAC__stream_decoder_process_until_end_of_stream(d) && out.ok;
    // MD5 checking was turned on before init, so finish reports whether the decoded audio matches
    // the stored signature.
    out.md5Matches = FLAC__stream_decoder_finish(d);
  }
  FLAC__stream_decoder_delete(d);
  return out;
}

// The conversion the encoder must apply, written independently: clamp, scale, std::round.
std::vector<std::int32_t> converted(const channelData& x, int bits) {
  // Full scale is 2^(bits-1) - 1: 32767 at 16 bits. For example 0.5 gives 16383.5, which
  // std::round takes away from zero to 16384, and -3 is clamped to -1, giving -32767.
  const double scale = std::ldexp(1.0, bits - 1) - 1;
  std::vector<std::int32_t> q(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    q[i] = static_cast<std::int32_t>(std::round(std::clamp(double{x[i]}, -1.0, 1.0) * scale));
  return q;
}

// The audio bytes that the MD5 signature covers: little-endian, interleaved left, right.
bytes interleaved(const std::array<std::vector<std::int32_t>, 2>& q, int bits) {
  bytes out;
  for (std::size_t i = 0; i < q[0].size(); ++i) {
    for (int c = 0; c < 2; ++c) {
      // Writes bits/8 bytes per sample, low byte first; the arithmetic shift carries the sign, so
      // -1 at 16 bits becomes FF FF.
      for (int b = 0; b < bits / 8; ++b)
        out.push_back(static_cast<std::uint8_t>(q[c][i] >> (8 * b)));
    }
  }
  return out;
}

std::array<std::uint8_t, 16> md5Of(const bytes& data) {
  md5 digest;
  digest.update(data);
  return digest.finish();
}

struct signalCase {
  std::string name;
  std::size_t frames;
  // Sample i of channel c.
  double (*sample)(std::size_t i, int c);
};

double noise(std::size_t i, int c) {
  // Cheap deterministic hash noise in [−1, 1], independent per channel.
  std::uint64_t h = (i * 2 + static_cast<std::uint64_t>(c) + 1) * 0x9E3779B97F4A7C15ull;
  // Multiply and xor-shift steps mix the index bits; the top 53 bits, divided by 2^52 and less 1,
  // give a value around zero.
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) / 4503599627370496.0 - 1.0;
}

// A 220 Hz tone on the left and a 330 Hz tone on the right, decaying and restarting every 0.3 s,
// with a little noise added.
double music(std::size_t i, int c) {
  const double t = static_cast<double>(i) / 44100;
  return 0.4 * std::sin(2 * M_PI * (220 + 110 * c) * t) * std::exp(-2 * std::fmod(t, 0.3)) +
         0.05 * noise(i, c);
}

// The lengths 4095, 4096 and 4097 sit on the 4096-sample block edge and give 1, 1 and 2 frames.
// The clipped and half-way cases exercise clamping and rounding.
const signalCase signalCases[] = {
    {"one sample", 1, [](std::size_t, int c) { return c ? -0.25 : 0.5; }},
    {"four samples", 4, music},
    {"five samples", 5, music},
    {"one block but one", 4095, music},
    {"one block", 4096, music},
    {"one block and one", 4097, music},
    {"ten thousand", 10000, music},
    {"silence", 9000, [](std::size_t, int) { return 0.0; }},
    {"ramp", 5000,
     [](std::size_t i, int c) { return (c ? -1.0 : 1.0) * static_cast<double>(i) / 8388607.0; }},
    {"full-scale noise", 6000, noise},
    {"clipped: 1, −1, 1.5, −3", 4100,
     [](std::size_t i, int) {
       const double v[] = {1.0, -1.0, 1.5, -3.0};
       return v[i % 4];
     }},
    {"spikes in silence", 8192,
     [](std::size_t i, int c) { return i % 1000 == 7 ? (c ? -0.9 : 0.9) : 0.0; }},
    {"half-way values", 4500,
     [](std::size_t i, int c) { return (static_cast<double>(i % 200) - 100.5 + c) / 32767.0; }},
};

// Evaluates the sample function for each index and channel and stores it as float.
stereo filled(std::size_t frames, double (*sample)(std::size_t i, int c)) {
  stereo x;
  for (int c = 0; c < 2; ++c) {
    x.ch[c].resize(frames);
    for (std::size_t i = 0; i < frames; ++i) x.ch[c][i] = static_cast<float>(sample(i, c));
  }
  return x;
}

stereo make(const signalCase& s) { return filled(s.frames, s.sample); }

TEST(writeFLAC, referenceDecoderGetsTheConvertedIntegers) {
  fixtures::tempDir dir;
  for (const int bits : {16, 24}) {
    for (const auto& s : signalCases) {
      SCOPED_TRACE(s.name + ", " + std::to_string(bits) + " bits");
      const stereo x = make(s);
      const auto path = (dir.path / "out.flac").string();
      ASSERT_TRUE(writeFLACFile(path, 44100, bits, x));
      const decodedFLAC d = decodeWithLibFLAC(path);
      ASSERT_TRUE(d.ok);
      EXPECT_TRUE(d.md5Matches);
      const std::array<std::vector<std::int32_t>, 2> q{converted(x.ch[0], bits),
                                                       converted(x.ch[1], bits)};
      EXPECT_EQ(d.samples[0], q[0]);
      EXPECT_EQ(d.samples[1], q[1]);

      EXPECT_EQ(d.info.sample_rate, 44100u);
      EXPECT_EQ(d.info.channels, 2u);
      EXPECT_EQ(d.info.bits_per_sample, static_cast<unsigned>(bits));
      EXPECT_EQ(d.info.total_samples, s.frames);
      // Both limits stay at 4096 even when the signal is a single sample, so a short last block
      // does not change them.
      EXPECT_EQ(d.info.min_blocksize, 4096u);
      EXPECT_EQ(d.info.max_blocksize, 4096u);
      const auto digest = md5Of(interleaved(q, bits));
      EXPECT_TRUE(std::equal(digest.begin(), digest.end(), d.info.md5sum));
      // The same digest as the data chunk of the WAV writer's file for this signal.
      const auto wavPath = dir.path / "same.wav";
      ASSERT_TRUE(writeWAVFile(wavPath.string(), 44100, bits, x));
      const bytes wav = fixtures::readFile(wavPath);
      // The test takes the WAV writer's audio data as starting 44 bytes into its file.
      const auto wavDigest = md5Of(bytes(wav.begin() + 44, wav.end()));
      EXPECT_TRUE(std::equal(wavDigest.begin(), wavDigest.end(), d.info.md5sum));

      // Frames: consecutive blocks of 4096, the last shorter; sizes as in STREAMINFO.
      const std::size_t frameCount = (s.frames + 4095) / 4096;
      ASSERT_EQ(d.blockSizes.size(), frameCount);
      std::vector<std::uint64_t> sizes;
      // The first frame starts right after the header, so each frame's size is its end less the
      // previous end.
      std::uint64_t previousEnd = flacHeaderBytes;
      for (std::size_t f = 0; f < frameCount; ++f) {
        // With 4097 samples the second block holds 4097 - 4096 = 1 sample.
        EXPECT_EQ(d.blockSizes[f], std::min<std::size_t>(4096, s.frames - 4096 * f));
        EXPECT_EQ(d.firstSamples[f], 4096 * f);
        sizes.push_back(d.frameEnds[f] - previousEnd);
        previousEnd = d.frameEnds[f];
      }
      const bytes file = fixtures::readFile(path);
      EXPECT_EQ(previousEnd, file.size());
      EXPECT_EQ(d.info.min_framesize, *std::min_element(sizes.begin(), sizes.end()));
      EXPECT_EQ(d.info.max_framesize, *std::max_element(sizes.begin(), sizes.end()));
      // The first frame's opening bytes: sync with fixed blocking, a block size taken from the end
      // of the header, the rate taken from STREAMINFO, then two independent channels at 16 or 24
      // bits.
      EXPECT_EQ(bytes(file.begin() + 42, file.begin() + 46),
                (bytes{0xFF, 0xF8, 0x70, static_cast<std::uint8_t>(bits == 16 ? 0x18 : 0x1C)}));
    }
  }
}

TEST(writeFLAC, tenThousandSamplesMakeThreeFrames) {
  fixtures::tempDir dir;
  const auto path = (dir.path / "t.flac").string();
  // Entry 6 is "ten thousand": 10000 = 4096 + 4096 + 1808.
  ASSERT_TRUE(writeFLACFile(path, 48000, 16, make(signalCases[6])));
  const decodedFLAC d = decodeWithLibFLAC(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.blockSizes, (std::vector<std::uint32_t>{4096, 4096, 1808}));
  EXPECT_EQ(d.info.total_samples, 10000u);
  EXPECT_EQ(d.info.sample_rate, 48000u);
}

TEST(writeFLAC, manyFramesCarryTwoByteFrameNumbers) {
  // 130 frames: indices 128 and 129 take the two-byte coding; the reference decoder derives
  // each frame's first sample from that number.
  fixtures::tempDir dir;
  const auto path = (dir.path / "long.flac").string();
  // 130 × 4096 - 5 samples fill 129 full frames and a last frame of 4091 samples.
  const stereo x = filled(130 * 4096 - 5, music);
  ASSERT_TRUE(writeFLACFile(path, 44100, 24, x));
  const decodedFLAC d = decodeWithLibFLAC(path);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.md5Matches);
  ASSERT_EQ(d.firstSamples.size(), 130u);
  for (std::size_t f = 0; f < 130; ++f) EXPECT_EQ(d.firstSamples[f], 4096 * f);
  EXPECT_EQ(d.samples[1], converted(x.ch[1], 24));
}

TEST(writeFLAC, flacToolTestsAndDecodesSampleForSample) {
  // Skips rather than fails where the tool is missing. The tool first tests the file, then decodes
  // it to raw signed little-endian bytes, which must equal the interleaved conversion byte for
  // byte.
  if (!fixtures::haveTool("flac")) GTEST_SKIP() << "the flac tool is not installed";
  fixtures::tempDir dir;
  for (const int bits : {16, 24}) {
    for (const auto& s : signalCases) {
      SCOPED_TRACE(s.name + ", " + std::to_string(bits) + " bits");
      const stereo x = make(s);
      const auto flacPath = (dir.path / "in.flac").string();
      const auto rawPath = (dir.path / "out.raw").string();
      ASSERT_TRUE(writeFLACFile(flacPath, 44100, bits, x));
      EXPECT_EQ(fixtures::run("flac -s -t " + fixtures::quoted(flacPath)), 0);
      ASSERT_EQ(fixtures::run("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " +
                              fixtures::quoted(rawPath) + " " + fixtures::quoted(flacPath)),
                0);
      const std::array<std::vector<std::int32_t>, 2> q{converted(x.ch[0], bits),
                                                       converted(x.ch[1], bits)};
      EXPECT_EQ(fixtures::readFile(rawPath), interleaved(q, bits));
    }
  }
}

TEST(writeFLAC, emptySignalGivesAHeaderOnly) {
  fixtures::tempDir dir;
  const auto path = (dir.path / "empty.flac").string();
  // An empty signal must produce only the header, with zero counts and the MD5 of no bytes.
  ASSERT_TRUE(writeFLACFile(path, 44100, 16, stereo{}));
  const bytes file = fixtures::readFile(path);
  const auto expected = flacHeader(44100, 16, 0, 0, 0, md5Of({}));
  EXPECT_EQ(file, bytes(expected.begin(), expected.end()));
  const decodedFLAC d = decodeWithLibFLAC(path);
  EXPECT_TRUE(d.ok);
  EXPECT_TRUE(d.samples[0].empty());
}

TEST(writeFLAC, replacesAnExistingFile) {
  fixtures::tempDir dir;
  const auto path = dir.path / "again.flac";
  { std::ofstream(path) << std::string(100000, 'x'); }
  ASSERT_TRUE(writeFLACFile(path.string(), 44100, 16, make(signalCases[2])));
  const decodedFLAC d = decodeWithLibFLAC(path.string());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.frameEnds.back(), std::filesystem::file_size(path));
}

TEST(writeFLAC, creationErrorCarriesPathAndSystemMessage) {
  fixtures::tempDir dir;
  // The parent folder does not exist, so creating the file fails with ENOENT.
  const std::string missing = (dir.path / "nope" / "out.flac").string();
  const auto written = writeFLACFile(missing, 44100, 16, make(signalCases[0]));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, missing + ": " + std::strerror(ENOENT));
}

// A write error (a 1 MiB file-size limit: EFBIG once the noise passes that size) leaves an
// earlier file of that name whole, and nothing else in its folder.
TEST(writeFLAC, writeErrorKeepsThePreviousFile) {
  fixtures::tempDir dir;
  const auto path = dir.path / "part.flac";
  // A small valid file is written first, so the test can show that the failed write leaves it
  // untouched.
  ASSERT_TRUE(writeFLACFile(path.string(), 44100, 16, make(signalCases[0])));
  const bytes before = fixtures::readFile(path);
  // 300000 stereo frames of 24-bit noise barely compress, which takes the output past the 1 MiB
  // limit.
  const stereo x = filled(300000, noise);
  // Declared outside the block so the result outlives the limit; the reads that follow run after
  // the limit is released.
  status written;
  {
    fileSizeLimit limit(1048576);
    ASSERT_TRUE(limit.ok());
    written = writeFLACFile(path.string(), 44100, 24, x);
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, path.string() + ": " + std::strerror(EFBIG));
  EXPECT_EQ(fixtures::readFile(path), before);
  // Exactly one entry may remain in the folder, so no partial or temporary file is left beside the
  // old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

}  // namespace

}  // namespace valix
