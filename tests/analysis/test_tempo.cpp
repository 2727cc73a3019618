#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/tempo.h"

namespace valix {

namespace {

// Short clicks (2 kHz, or a quarter of the rate when that is lower), decaying over about a
// millisecond, at every beat.
std::vector<double> clickTrack(double bpm, int rateHz, double seconds) {
  std::vector<double> x(static_cast<std::size_t>(seconds * rateHz), 0.0);
  const double beatFrames = 60 / bpm * rateHz;
  const auto clickFrames = static_cast<std::size_t>(rateHz / 200);
  const double pitchHz = std::min(2000.0, rateHz / 4.0);
  for (double t = 0; t < static_cast<double>(x.size()); t += beatFrames) {
    const auto start = static_cast<std::size_t>(std::llround(t));
    for (std::size_t k = 0; k < clickFrames && start + k < x.size(); ++k) {
      const double sinceClick = static_cast<double>(k) / rateHz;
      x[start + k] += 0.8 * std::exp(-sinceClick / 0.001) *
                      std::sin(2 * std::numbers::pi * pitchHz * sinceClick);
    }
  }
  return x;
}

// A drum loop over a quiet sustained chord: a kick with a falling pitch on every beat, a
// snare on beats 2 and 4, a soft closed hi-hat on every half beat.
std::vector<double> drumTrack(double bpm, int rateHz, double seconds) {
  std::vector<double> x(static_cast<std::size_t>(seconds * rateHz), 0.0);
  std::mt19937_64 engine(9);
  std::uniform_real_distribution<double> noise(-1, 1);
  const double halfBeatFrames = 30 / bpm * rateHz;
  const auto hitFrames = static_cast<std::size_t>(0.4 * rateHz);
  int halfBeat = 0;
  for (double t = 0; t < static_cast<double>(x.size()); t += halfBeatFrames, ++halfBeat) {
    const auto start = static_cast<std::size_t>(std::llround(t));
    const bool onBeat = halfBeat % 2 == 0;
    const bool snare = onBeat && (halfBeat / 2) % 2 == 1;
    for (std::size_t k = 0; k < hitFrames && start + k < x.size(); ++k) {
      const double s = static_cast<double>(k) / rateHz;
      if (onBeat) {
        // 95 Hz falling to 55 Hz within about 30 ms.
        const double phase =
            2 * std::numbers::pi * (55 * s + 40 * 0.03 * (1 - std::exp(-s / 0.03)));
        x[start + k] += 0.6 * std::exp(-s / 0.12) * std::sin(phase);
      }
      if (snare) {
        x[start + k] += 0.35 * std::exp(-s / 0.07) * noise(engine);
      }
      x[start + k] += 0.1 * std::exp(-s / 0.015) * noise(engine);
    }
  }
  for (std::size_t j = 0; j < x.size(); ++j) {
    const double s = static_cast<double>(j) / rateHz;
    x[j] += 0.05 * std::sin(2 * std::numbers::pi * 220 * s) +
            0.03 * std::sin(2 * std::numbers::pi * 330 * s);
  }
  return x;
}

// Onsets are located to the 10 ms block, and the parabola through three lags of the
// autocorrelation recovers at best part of the fraction of a block: the worst case seen is
// about 0.17 block, 0.8 BPM at 170 BPM (where one block of lag is 4.9 BPM). Hence 1 BPM.
constexpr double toleranceBpm = 1;

TEST(Tempo, ClicksAndDrumsAcrossTempi) {
  const double tempiBpm[] = {70, 75, 80, 90, 97, 100, 110, 117, 120, 125, 130, 140, 150, 170};
  const int rates[] = {44100, 48000};
  for (const int rateHz : rates) {
    for (const double bpm : tempiBpm) {
      SCOPED_TRACE(testing::Message() << bpm << " BPM at " << rateHz << " Hz");
      const tempoFound clicks = tempo(clickTrack(bpm, rateHz, 30), rateHz);
      EXPECT_NEAR(clicks.bpm, bpm, toleranceBpm);
      EXPECT_GT(clicks.confidence, 0.5);
      const tempoFound drums = tempo(drumTrack(bpm, rateHz, 30), rateHz);
      EXPECT_NEAR(drums.bpm, bpm, toleranceBpm);
      EXPECT_GT(drums.confidence, 0.5);
    }
  }
}

// Above about 128 BPM a beat whose length falls near half-way between two whole blocks
// correlates less at its own lag (split over two lags) than at twice that lag, which is
// nearly whole; the weighting does not outweigh it, and the answer is then half the tempo
// (160 BPM, 37.5 blocks, reads 80). The precision holds for whichever of the two is chosen.
TEST(Tempo, EveryTempoOrItsHalfWithinOneBpm) {
  constexpr int rateHz = 44100;
  for (double bpm = 70; bpm <= 170; bpm += 3) {
    SCOPED_TRACE(testing::Message() << bpm << " BPM");
    for (const auto& track : {clickTrack(bpm, rateHz, 30), drumTrack(bpm, rateHz, 30)}) {
      const double found = tempo(track, rateHz).bpm;
      const double error = std::min(std::abs(found - bpm), std::abs(2 * found - bpm));
      EXPECT_LE(error, toleranceBpm) << "found " << found;
    }
  }
}

TEST(Tempo, NeedsEightHundredBlocks) {
  constexpr int rateHz = 44100;
  std::vector<double> track = clickTrack(120, rateHz, 10);
  track.resize(800 * 441);
  EXPECT_NEAR(tempo(track, rateHz).bpm, 120, toleranceBpm);
  track.pop_back();
  const tempoFound none = tempo(track, rateHz);
  EXPECT_EQ(none.bpm, 0);
  EXPECT_EQ(none.confidence, 0);
}

TEST(Tempo, NothingToFindGivesZero) {
  const std::vector<double> silent(44100 * 10, 0.0);
  const std::vector<double> constant(44100 * 10, 0.3);
  for (const auto& track : {silent, constant}) {
    const tempoFound none = tempo(track, 44100);
    EXPECT_EQ(none.bpm, 0);
    EXPECT_EQ(none.confidence, 0);
  }
  // Rates below 100 Hz have no whole sample per block.
  EXPECT_EQ(tempo(std::vector<double>(10000, 0.5), 99).bpm, 0);
}

TEST(Tempo, NoiseHasLowConfidence) {
  std::mt19937_64 engine(1);
  std::uniform_real_distribution<double> sample(-0.5, 0.5);
  std::vector<double> track(44100 * 30);
  for (double& v : track) {
    v = sample(engine);
  }
  // Block energies of steady noise are nearly independent: the correlation of 3000 blocks
  // stays within a few times 1/√3000 ≈ 0.02 of zero, below the 0.1 that would be trusted.
  EXPECT_LT(tempo(track, 44100).confidence, 0.1);
}

// At 2000 Hz (20-sample blocks) ten minutes are 60,000 blocks: what follows is ignored.
TEST(Tempo, LooksAtTheFirstTenMinutesOnly) {
  constexpr int rateHz = 2000;
  std::vector<double> track = clickTrack(100, rateHz, 600);
  const std::vector<double> later = clickTrack(150, rateHz, 300);
  EXPECT_NEAR(tempo(later, rateHz).bpm, 150, toleranceBpm);
  track.insert(track.end(), later.begin(), later.end());
  EXPECT_NEAR(tempo(track, rateHz).bpm, 100, toleranceBpm);
}

}  // namespace

}  // namespace valix
