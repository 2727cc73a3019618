#include "audio/writeMP3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "audio/mp3.h"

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

}  // namespace

}  // namespace valix
