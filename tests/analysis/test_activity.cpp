#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/activity.h"
#include "dsp/biquad.h"
#include "dsp/fft.h"

namespace valix {

namespace {

stereo noise(std::size_t frames, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> sample(-0.5, 0.5);
  stereo s;
  for (auto& channel : s.ch) {
    channel.resize(frames);
    for (float& v : channel) {
      v = static_cast<float>(sample(engine));
    }
  }
  return s;
}

// The map computed another way: whole-array low-passes, then per-frame sums of the band
// signals and the byte formula; catches mistakes of frame, ear and band indexing.
std::vector<std::uint8_t> referenceMap(int rateHz, const stereo& track) {
  const std::size_t hop = static_cast<std::size_t>(rateHz) / 20;
  const std::size_t n = track.frames();
  const std::size_t frames = (n + hop - 1) / hop;
  const double edgesHz[] = {120, 250, 500, 1000, 2000, 4000, 8000};
  std::vector<double> energy(16 * frames, 0.0);
  for (std::size_t ear = 0; ear < 2; ++ear) {
    const std::vector<double> x = widened(track.ch[ear]);
    std::vector<std::vector<double>> lows;
    for (const double edge : edgesHz) {
      lows.push_back(lowpass(x, rateHz, edge));
    }
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t base = (2 * (j / hop) + ear) * 8;
      for (std::size_t band = 0; band < 8; ++band) {
        const double upper = band < 7 ? lows[band][j] : x[j];
        const double lower = band > 0 ? lows[band - 1][j] : 0.0;
        energy[base + band] += (upper - lower) * (upper - lower);
      }
    }
  }
  const double loudest = std::max(1e-12, *std::max_element(energy.begin(), energy.end()));
  std::vector<std::uint8_t> bytes;
  for (const double e : energy) {
    const double scaled = std::clamp(1 + 10 * std::log10(e / loudest + 1e-12) / 40, 0.0, 1.0);
    bytes.push_back(static_cast<std::uint8_t>(std::floor(255 * scaled)));
  }
  return bytes;
}

// The energies as the plain loop finds them: per sample, the seven low-passes in turn, each
// band the difference of neighbouring outputs, its square added to its frame's sum.
std::vector<double> plainEnergies(int rateHz, const stereo& track) {
  const std::size_t hop = static_cast<std::size_t>(rateHz) / 20;
  const std::size_t n = track.frames();
  const double edgesHz[] = {120, 250, 500, 1000, 2000, 4000, 8000};
  std::vector<double> energy(16 * ((n + hop - 1) / hop), 0.0);
  for (std::size_t ear = 0; ear < 2; ++ear) {
    std::vector<biquad> lows;
    for (const double edge : edgesHz) {
      lows.push_back(newLowpass(rateHz, edge));
    }
    for (std::size_t j = 0; j < n; ++j) {
      double* e = energy.data() + (2 * (j / hop) + ear) * 8;
      const double x = track.ch[ear][j];
      double below = 0;
      for (std::size_t k = 0; k < lows.size(); ++k) {
        const double y = lows[k].next(x);
        e[k] += (y - below) * (y - below);
        below = y;
      }
      e[7] += (x - below) * (x - below);
    }
  }
  return energy;
}

TEST(Activity, SixteenBytesPerTwentiethOfASecond) {
  struct sizeCase {
    int rateHz;
    std::size_t frames;
    std::size_t bytes;
  };
  const sizeCase cases[] = {
      {44100, 44100, 320},      // one second: 20 frames of 2205
      {44100, 2206, 32},        // one sample into the second frame
      {44100, 2205, 16},
      {44100, 1, 16},
      {44100, 0, 0},
      {22050, 22050, 16 * 21},  // frames of 1102 samples: 20 whole ones and 10 samples
      {48000, 48000, 320},
      {96000, 4801, 32},
      {8000, 8000, 320},
      {20, 3, 48},              // the lowest rate with a whole sample per frame
  };
  for (const sizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rateHz << " Hz, " << c.frames << " frames");
    EXPECT_EQ(activity(c.rateHz, noise(c.frames, 1)).size(), c.bytes);
  }
}

TEST(Activity, RateWithoutWholeSamplePerFrameGivesNothing) {
  EXPECT_TRUE(activity(19, noise(100, 2)).empty());
  EXPECT_TRUE(activity(0, noise(100, 2)).empty());
}

TEST(Activity, SilenceGivesZeros) {
  stereo silent;
  silent.ch[0].assign(30000, 0.0);
  silent.ch[1].assign(30000, 0.0);
  const auto bytes = activity(44100, silent);
  ASSERT_EQ(bytes.size(), 16u * 14);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Activity, MatchesWholeArrayComputation) {
  const int rates[] = {44100, 22050, 8000};
  for (const int rateHz : rates) {
    SCOPED_TRACE(rateHz);
    stereo track = noise(static_cast<std::size_t>(rateHz) * 2 + 7, 3);
    // A loud low tone on the left only in the second half, so that ears and frames differ.
    for (std::size_t j = track.frames() / 2; j < track.frames(); ++j) {
      track.ch[0][j] += static_cast<float>(
          0.8 * std::sin(2 * std::numbers::pi * 90 * static_cast<double>(j) / rateHz));
    }
    const auto bytes = activity(rateHz, track);
    const auto expected = referenceMap(rateHz, track);
    ASSERT_EQ(bytes.size(), expected.size());
    // Both sum the same squares in the same order; equal bytes are expected, a rare
    // difference of one where a value lies on a byte boundary is tolerated.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      EXPECT_NEAR(bytes[i], expected[i], 1) << "byte " << i;
    }
    EXPECT_EQ(*std::max_element(bytes.begin(), bytes.end()), 255);
  }
}

// Filters are linear: a right channel at a tenth of the left has every band-frame exactly
// 20 dB below its left twin, and at a hundredth 40 dB below.
TEST(Activity, CommonReferenceGivesDecibelSteps) {
  struct stepCase {
    double rightScale;
    int loudestRightByte;
  };
  const stepCase cases[] = {{1.0, 255}, {0.1, 127}, {0.01, 0}};
  for (const stepCase& c : cases) {
    SCOPED_TRACE(c.rightScale);
    stereo track = noise(44100, 4);
    for (std::size_t j = 0; j < track.frames(); ++j) {
      track.ch[1][j] = static_cast<float>(c.rightScale * track.ch[0][j]);
    }
    const auto bytes = activity(44100, track);
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if ((i / 8) % 2 == 0 && bytes[i] > bytes[loudest]) {
        loudest = i;
      }
    }
    EXPECT_EQ(bytes[loudest], 255);
    EXPECT_EQ(bytes[loudest + 8], c.loudestRightByte);
  }
}

TEST(Activity, LeftSineLightsItsBandsOnTheLeftOnly) {
  constexpr int rateHz = 44100;
  stereo track;
  track.ch[0].resize(rateHz);
  track.ch[1].assign(rateHz, 0.0);
  for (std::size_t j = 0; j < track.ch[0].size(); ++j) {
    track.ch[0][j] = static_cast<float>(
        0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(j) / rateHz));
  }
  const auto bytes = activity(rateHz, track);
  for (std::size_t frame = 1; frame < 20; ++frame) {
    const std::uint8_t* left = bytes.data() + 16 * frame;
    const std::uint8_t* right = left + 8;
    EXPECT_TRUE(std::all_of(right, right + 8, [](std::uint8_t b) { return b == 0; }));
    // 1 kHz sits on the edge between bands 3 and 4: both beat every other band.
    const std::uint8_t weakerOfTheTwo = std::min(left[3], left[4]);
    for (const std::size_t band : {0, 1, 2, 5, 6, 7}) {
      EXPECT_LT(left[band], weakerOfTheTwo) << "frame " << frame << " band " << band;
    }
  }
}

TEST(Activity, BandSixIsEmptyAt8000Hz) {
  // Both upper edges are capped at 3600 Hz, so the band between them is exactly zero.
  const auto bytes = activity(8000, noise(16000, 5));
  for (std::size_t i = 6; i < bytes.size(); i += 8) {
    EXPECT_EQ(bytes[i], 0) << "byte " << i;
  }
  EXPECT_GT(bytes[5], 0);
  EXPECT_GT(bytes[7], 0);
}

TEST(Activity, ShortLastFrameHoldsLessEnergy) {
  const auto bytes = activity(44100, noise(2205 * 3 + 200, 6));
  for (std::size_t band = 0; band < 8; ++band) {
    EXPECT_LT(bytes[16 * 3 + band], bytes[16 * 2 + band]) << "band " << band;
  }
}

// Every instruction set's bank gives the plain loop's energies bit for bit: same operations in
// the same order per filter, no fused multiply-add, ears and frames in their places.
TEST(Activity, EveryPathGivesThePlainLoopsBits) {
  struct signalCase {
    std::string name;
    int rateHz;
    stereo track;
  };
  std::vector<signalCase> cases;
  cases.push_back({"noise 44.1 kHz, short last frame", 44100, noise(2205 * 4 + 31, 7)});
  cases.push_back({"noise 96 kHz", 96000, noise(4800 * 3, 8)});
  cases.push_back({"noise 8 kHz, capped edges", 8000, noise(1234, 9)});
  cases.push_back({"noise 20 Hz, one sample per frame", 20, noise(9, 10)});
  stereo loud = noise(22050, 11);
  for (std::size_t j = 0; j < loud.frames(); ++j) {
    // A full-scale low tone left, a tiny one right, and negative zeros between them.
    const double s = std::sin(2 * std::numbers::pi * 70 * static_cast<double>(j) / 22050);
    loud.ch[0][j] = static_cast<float>(s);
    loud.ch[1][j] = j % 3 == 0 ? -0.0f : static_cast<float>(1e-30 * s);
  }
  cases.push_back({"loud left, tiny right", 22050, std::move(loud)});
  stereo clicks;
  clicks.ch[0].assign(48000, 0.0f);
  clicks.ch[1].assign(48000, 0.0f);
  clicks.ch[0][100] = 1.0f;
  clicks.ch[1][30000] = -0.75f;
  cases.push_back({"one click per ear", 48000, std::move(clicks)});

  for (const fftPath path : {fftPath::generic, fftPath::avx2, fftPath::avx512}) {
    if (!runs(path)) continue;
    for (const signalCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << ", " << c.name);
      const std::vector<double> plain = plainEnergies(c.rateHz, c.track);
      const std::vector<double> bank = activityEnergies(c.rateHz, c.track, path);
      ASSERT_EQ(bank.size(), plain.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < plain.size(); ++i) {
        differing +=
            std::bit_cast<std::uint64_t>(bank[i]) != std::bit_cast<std::uint64_t>(plain[i]);
      }
      EXPECT_EQ(differing, 0u);
    }
  }
}

}  // namespace

}  // namespace valix
