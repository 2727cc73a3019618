#include "pipeline/render.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "audio/read.h"
#include "dsp/resample.h"
#include "spatial/mode3D.h"
#include "spatial/roomIRs.h"
#include "tests/noise.h"

namespace valix {

namespace {

namespace fs = std::filesystem;

double peakOf(const stereo& x) {
  double p = 0;
  for (const auto& ch : x.ch)
    for (double v : ch) p = std::max(p, std::abs(v));
  return p;
}

// A normalised peak is stored in 32 bits: within half an ulp of 0.89.
constexpr double storedPeakTolerance = 3e-8;

// Samples as a track holds them once read from a file: rounded to 32 bits.
std::vector<double> stored(const std::vector<double>& x) { return widened(narrowed(x)); }

// A folder of its own per test, removed afterwards.
class renderFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "valix-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A 64-bit float WAV file with `channels` interleaved channels.
  std::string writeFloatWAV(const std::string& name, int rateHz, int channels,
                            const std::vector<double>& interleaved) {
    const std::string path = (dir_ / name).string();
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&f](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&f](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 8);
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rateHz));
    u32(static_cast<std::uint32_t>(rateHz * channels * 8));
    u16(static_cast<std::uint16_t>(channels * 8));
    u16(64);
    f.write("data", 4);
    u32(dataBytes);
    f.write(reinterpret_cast<const char*>(interleaved.data()), dataBytes);
    return path;
  }

  std::string writeStereoWAV(const std::string& name, int rateHz, const std::vector<double>& left,
                             const std::vector<double>& right) {
    std::vector<double> interleaved;
    for (std::size_t i = 0; i < left.size(); ++i) {
      interleaved.push_back(left[i]);
      interleaved.push_back(right[i]);
    }
    return writeFloatWAV(name, rateHz, 2, interleaved);
  }

  std::string missing(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Output samples are of order 1 and both sides run the same arithmetic up to the order of a few
// sums: agreement to 1e-12.
void expectSame(const stereo& got, const stereo& want) {
  ASSERT_EQ(got.ch[0].size(), want.ch[0].size());
  ASSERT_EQ(got.ch[1].size(), want.ch[1].size());
  for (std::size_t m = 0; m < 2; ++m)
    for (std::size_t i = 0; i < want.frames(); ++i)
      ASSERT_NEAR(got.ch[m][i], want.ch[m][i], 1e-12) << m << " at " << i;
}

struct peakCase {
  const char* name;
  double peak;    // largest absolute sample before normalisation
  double factor;  // expected scale
};

TEST(scaleToCeiling, bringsThePeakToExactlyPointEightyNine) {
  const peakCase cases[] = {{"quiet", 0.2, 4.45},
                            {"loud", 3.56, 0.25},
                            {"already there", 0.89, 1},
                            {"tiny", 1e-6, 890000}};
  for (const auto& c : cases) {
    for (std::size_t where = 0; where < 2; ++where) {
      // The peak sits in one channel, negative; the other channel must follow the same factor.
      stereo x = noiseStereo(1000, 9, c.peak / 2);
      x.ch[where][500] = static_cast<float>(-c.peak);
      const stereo before = x;
      scaleToCeiling(x, peakOf(x));
      // One multiplication by a rounded factor, stored in 32 bits: half an ulp below 0.89
      // (3e-8), and the peak's own 32-bit rounding moves the factor by up to 6e-8 of itself.
      EXPECT_NEAR(peakOf(x), 0.89, storedPeakTolerance) << c.name;
      for (std::size_t m = 0; m < 2; ++m)
        for (std::size_t i = 0; i < x.frames(); ++i)
          ASSERT_NEAR(x.ch[m][i], before.ch[m][i] * c.factor, 9e-8)
              << c.name << " " << m << " " << i;
    }
  }
}

TEST(scaleToCeiling, silenceStaysSilence) {
  stereo x;
  x.ch[0].assign(100, 0.0);
  x.ch[1].assign(100, 0.0);
  scaleToCeiling(x, 0);
  for (const auto& ch : x.ch)
    for (double v : ch) ASSERT_EQ(v, 0.0);
}

TEST_F(renderFiles, monoResponseFileGivesTheSameResponseAtBothEars) {
  const std::vector<double> leftIR = {0.5, 0.25, -0.125, 0, 0.0625};
  const std::vector<double> rightIR = {0.75, 0, 0, -0.5};
  opts o = defaultOpts();
  o.room = 0.3;
  speakerFiles irs;
  irs.irG = writeFloatWAV("g.wav", 44100, 1, leftIR);
  irs.irD = writeFloatWAV("d.wav", 44100, 1, rightIR);
  const stereo x = noiseStereo(3000, 1, 0.5);
  const auto got = render(44100, "3d", x, o, irs);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  stereo want = mode3D(44100, o.mix, o.delay, x, {leftIR, leftIR, rightIR, rightIR});
  scaleToCeiling(want, peakOf(want));
  expectSame(*got, want);
  EXPECT_NEAR(peakOf(*got), 0.89, storedPeakTolerance);
}

TEST_F(renderFiles, stereoResponseFilesGiveLeftEarThenRightEar) {
  const auto gl = noise(300, 2, 0.5), gr = noise(300, 3, 0.5), dl = noise(200, 4, 0.5),
             dr = noise(200, 5, 0.5);
  opts o = defaultOpts();
  speakerFiles irs;
  irs.irG = writeStereoWAV("g.wav", 48000, gl, gr);
  irs.irD = writeStereoWAV("d.wav", 48000, dl, dr);
  // mix 1 and a silent right input: each ear hears only the left loudspeaker's response.
  o.mix = 1;
  stereo x = noiseStereo(2000, 6, 0.5);
  std::ranges::fill(x.ch[1], 0.0f);
  const auto got = render(48000, "3d", x, o, irs);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  stereo want = mode3D(48000, 1, o.delay, x, {stored(gl), stored(gr), stored(dl), stored(dr)});
  scaleToCeiling(want, peakOf(want));
  expectSame(*got, want);
}

TEST_F(renderFiles, responseFileAtAnotherRateIsResampledToTheTrack) {
  const auto gl = noise(960, 7, 0.5), gr = noise(960, 8, 0.5), dl = noise(960, 9, 0.5),
             dr = noise(960, 10, 0.5);
  opts o = defaultOpts();
  speakerFiles irs;
  irs.irG = writeStereoWAV("g.wav", 48000, gl, gr);
  irs.irD = writeStereoWAV("d.wav", 48000, dl, dr);
  const stereo x = noiseStereo(4000, 11, 0.5);
  const auto got = render(44100, "3d", x, o, irs);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // 960 samples at 48 kHz become 882 at 44.1 kHz: 4000 + 882 − 1 output frames.
  EXPECT_EQ(got->frames(), 4881u);
  stereo want = mode3D(44100, o.mix, o.delay, x,
                       {resample(stored(gl), 48000, 44100), resample(stored(gr), 48000, 44100),
                        resample(stored(dl), 48000, 44100), resample(stored(dr), 48000, 44100)});
  scaleToCeiling(want, peakOf(want));
  expectSame(*got, want);
}

TEST_F(renderFiles, unreadableResponseFilesFailWithTheReadersMessageInOrder) {
  const std::string good = writeFloatWAV("good.wav", 44100, 1, {1, 0.5});
  struct failCase {
    const char* name;
    std::string irG, irD, failing;
  };
  const failCase cases[] = {
      {"missing right file after a good left one", good, missing("nope.wav"), missing("nope.wav")},
      {"missing left file is reported first", missing("first.wav"), missing("second.wav"),
       missing("first.wav")},
      {"missing left file with a good right one", missing("left.wav"), good, missing("left.wav")},
  };
  const stereo x = noiseStereo(100, 12, 0.5);
  for (const auto& c : cases) {
    opts o = defaultOpts();
    speakerFiles irs;
    irs.irG = c.irG;
    irs.irD = c.irD;
    const auto got = render(44100, "3d", x, o, irs);
    ASSERT_FALSE(got.has_value()) << c.name;
    const auto direct = read(c.failing);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(got.error().message, direct.error().message) << c.name;
  }
}

TEST_F(renderFiles, eightDIgnoresResponseFiles) {
  opts o = defaultOpts();
  o.room = 0.18;
  speakerFiles irs;
  irs.irG = missing("g.wav");
  irs.irD = missing("d.wav");
  const stereo x = noiseStereo(44100, 13, 0.5);
  const auto got = render(44100, "8d", x, o, irs);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_GT(got->frames(), x.frames());
  EXPECT_NEAR(peakOf(*got), 0.89, storedPeakTolerance);
}

TEST(render, defaultRoomResultHasTheRoomsLengthAndPeak) {
  opts o = defaultOpts();
  o.room = 0.3;
  const stereo x = noiseStereo(20000, 14, 0.3);
  const auto got = render(44100, "3d", x, o);
  ASSERT_TRUE(got.has_value());
  // Responses of 42,336 samples at 44.1 kHz (0.96 s); the 441-sample dry delay ends earlier.
  EXPECT_EQ(got->frames(), 20000u + 42336u - 1);
  EXPECT_EQ(got->ch[1].size(), got->frames());
  EXPECT_NEAR(peakOf(*got), 0.89, storedPeakTolerance);
  stereo want = mode3D(44100, o.mix, o.delay, x, roomIRs(44100, o));
  scaleToCeiling(want, peakOf(want));
  expectSame(*got, want);
}

TEST(render, silentInputGivesSilenceOfTheEnginesLength) {
  stereo x;
  x.ch[0].assign(5000, 0.0);
  x.ch[1].assign(5000, 0.0);
  opts o = defaultOpts();
  o.room = 0.3;
  const auto got = render(44100, "3d", x, o);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->frames(), 5000u + 42336u - 1);
  for (const auto& ch : got->ch)
    for (double v : ch) ASSERT_EQ(v, 0.0);
}

TEST_F(renderFiles, resultTooLargeToHoldIsRefusedNotFatal) {
  // The console bounds the delay only from below: 10^18 ms is 4.41·10^19 samples, more than any
  // array can hold whatever the machine, and an infinite delay has no index at all.
  const std::vector<double> ir = {1};
  opts o = defaultOpts();
  speakerFiles irs;
  irs.irG = writeFloatWAV("g.wav", 44100, 1, ir);
  irs.irD = writeFloatWAV("d.wav", 44100, 1, ir);
  const stereo x = noiseStereo(1000, 15, 0.5);
  for (double delayMs : {1e18, std::numeric_limits<double>::infinity()}) {
    o.delay = delayMs;
    const auto got = render(44100, "3d", x, o, irs);
    ASSERT_FALSE(got.has_value()) << delayMs;
    EXPECT_EQ(got.error().message, "mémoire insuffisante pour ce rendu");
  }
}

// Samples or settings so large that the rendering overflows give an error, never a file of
// infinities and NaN turned into full-scale values.
TEST(render, overflowIsRefused) {
  struct row {
    const char* name;
    const char* mode;
    double amplitude, room;
  } rows[] = {
      // Finite in 32 bits, but their sums are not.
      {"huge samples in 3D", "3d", 3e38, 0.3},
      {"huge samples in 8D", "8d", 3e38, 0.18},
      {"huge room level", "3d", 0.5, 1e308},
  };
  for (const row& r : rows) {
    opts o = defaultOpts();
    o.room = r.room;
    const stereo x = noiseStereo(4000, 16, r.amplitude);
    const auto got = render(44100, r.mode, x, o);
    ASSERT_FALSE(got.has_value()) << r.name;
    EXPECT_EQ(got.error().message,
              "rendu impossible : valeurs trop grandes (réglage ou fichier hors limites)")
        << r.name;
  }
}

}  // namespace

}  // namespace valix
