#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <span>

#include "analysis/toneControls.h"

namespace valix {

namespace {

constexpr int rateHz = 44100;

stereo sines(double frequencyHz, double amplitude, double seconds) {
  const auto n = static_cast<std::size_t>(seconds * rateHz);
  stereo s;
  for (auto& channel : s.ch) {
    channel.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      channel[j] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequencyHz *
                                                           static_cast<double>(j) / rateHz));
    }
  }
  return s;
}

// Largest magnitude of the last half of a channel, after every filter transient has died out.
double settledPeak(std::span<const float> x) { return peakOf(x.subspan(x.size() / 2)); }

// Frequency response of the bilinear Butterworth low-pass, written from its analogue
// prototype rather than from the filter code: H(s) = 1 / (s² + √2 s + 1) with
// s = (1/K)·(1 − z⁻¹)/(1 + z⁻¹), K = tan(π fc / fs).
std::complex<double> butterworth(double cutHz, double frequencyHz) {
  const double k = std::tan(std::numbers::pi * std::min(cutHz, 0.45 * rateHz) / rateHz);
  const std::complex<double> z = std::polar(1.0, 2 * std::numbers::pi * frequencyHz / rateHz);
  const std::complex<double> s = (1.0 - 1.0 / z) / (1.0 + 1.0 / z) / k;
  return 1.0 / (s * s + std::numbers::sqrt2 * s + 1.0);
}

// Steady-state gain of the shelving network at one frequency.
double shelfGain(double bassDb, double trebleDb, double frequencyHz) {
  const double gB = std::pow(10, bassDb / 20) - 1;
  const double gT = std::pow(10, trebleDb / 20) - 1;
  return std::abs(1.0 + gB * butterworth(160, frequencyHz) +
                  gT * (1.0 - butterworth(5000, frequencyHz)));
}

TEST(Tone, ZeroGainsLeaveTrackBitForBitEvenAboveCeiling) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> sample(-0.99, 0.99);
  stereo track;
  for (auto& channel : track.ch) {
    channel.resize(5000);
    for (float& v : channel) {
      v = static_cast<float>(sample(engine));
    }
  }
  track.ch[0][10] = 0.99f;  // well above the 0.89 ceiling
  const stereo before = track;
  tone(rateHz, 0, 0, track);
  EXPECT_EQ(track.ch, before.ch);
}

struct shelfCase {
  double bassDb, trebleDb, frequencyHz, amplitude;
  double documentedRatio;  // approximate figure the design was made for
  double documentedTolerance;
};

TEST(Tone, SteadySineGainMatchesShelfResponse) {
  const shelfCase cases[] = {
      {6, 0, 20, 0.4, 1.99, 0.01},     // bass boost: 0.4 becomes about 0.795
      {0, -9, 10000, 0.4, 0.27, 0.02},  // treble cut keeps about 0.27
      {6, 0, 1000, 0.4, 1, 0.03},      // the middle moves by less than 3 %
      {0, -9, 1000, 0.4, 1, 0.03},     {-9, 0, 1000, 0.4, 1, 0.03},
  };
  for (const shelfCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bassDb << " dB bass, " << c.trebleDb << " dB treble, "
                                    << c.frequencyHz << " Hz");
    stereo track = sines(c.frequencyHz, c.amplitude, 2);
    tone(rateHz, c.bassDb, c.trebleDb, track);
    for (const auto& channel : track.ch) {
      const double ratio = settledPeak(channel) / c.amplitude;
      // The sampled peak of a sine undershoots its amplitude by at most 1 − cos(π f / fs)
      // (0.25 % at 10 kHz); the analytic response is exact otherwise.
      const double expected = shelfGain(c.bassDb, c.trebleDb, c.frequencyHz);
      EXPECT_NEAR(ratio, expected, 0.003 * expected);
      EXPECT_NEAR(ratio, c.documentedRatio, c.documentedTolerance);
    }
  }
}

TEST(Tone, BoostAboveCeilingScalesPeakToExactlyCeiling) {
  stereo track = sines(50, 0.8, 1);
  for (float& v : track.ch[1]) {
    v *= 0.5f;  // the right channel must keep its balance against the left
  }
  stereo reference = track;
  tone(rateHz, 9, 0, track);
  // The scaled peak is stored in 32 bits: within half an ulp (3e-8) of the ceiling.
  EXPECT_NEAR(std::max(peakOf(track.ch[0]), peakOf(track.ch[1])), peakCeiling, 3e-8);
  tone(rateHz, 9, 0, reference);  // same input, same call: deterministic
  EXPECT_EQ(track.ch, reference.ch);
  // Channels were filtered independently with identical filters, so the 0.5 balance stays.
  for (std::size_t j = 0; j < track.frames(); j += 97) {
    EXPECT_NEAR(track.ch[1][j], 0.5 * track.ch[0][j], 1e-15);
  }
}

TEST(Tone, CutNeverRaisesPeak) {
  const double gainsDb[][2] = {{-9, 0}, {0, -9}, {-9, -9}, {-3, -6}};
  for (const auto& gains : gainsDb) {
    stereo track = sines(80, 0.85, 1);
    for (std::size_t j = 0; j < track.frames(); ++j) {
      track.ch[1][j] = static_cast<float>(
          0.85 * std::sin(2 * std::numbers::pi * 9000 * static_cast<double>(j) / rateHz));
    }
    tone(rateHz, gains[0], gains[1], track);
    // Once settled, a cut shelf can pass a frequency far beyond its edge at slightly more than
    // unity (phase of the filtered part), by about (edge / frequency)² · gain: under 0.1 %.
    // The first milliseconds, where the abrupt start of the sine rings the filters, may
    // overshoot by a little more (0.4 % for a 9 kHz sine under a 9 dB bass cut).
    for (const auto& channel : track.ch) {
      EXPECT_LE(settledPeak(channel), 0.85 * 1.001);
      EXPECT_LE(peakOf(channel), 0.85 * 1.005);
    }
  }
}

TEST(LimitPeak, ScalesOnlyAboveCeiling) {
  stereo track;
  track.ch[0] = {0.5f, -0.89f};
  track.ch[1] = {0.1f, 0.2f};
  limitPeak(0.89, track);
  EXPECT_EQ(track.ch[0][1], -0.89f);  // exactly at the ceiling: untouched
  limitPeak(1.78, track);
  EXPECT_FLOAT_EQ(track.ch[0][0], 0.25f);
  EXPECT_FLOAT_EQ(track.ch[1][1], 0.1f);
}

}  // namespace

}  // namespace valix
