#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/tempo.h"
#include "dsp/biquad.h"

namespace valix {

namespace {

stereo sineTrack(int rateHz, double seconds, double frequencyHz, double leftAmplitude,
                 double rightAmplitude) {
  const auto n = static_cast<std::size_t>(seconds * rateHz);
  stereo s;
  s.ch[0].resize(n);
  s.ch[1].resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double v = std::sin(2 * std::numbers::pi * frequencyHz * static_cast<double>(j) / rateHz);
    s.ch[0][j] = static_cast<float>(leftAmplitude * v);
    s.ch[1][j] = static_cast<float>(rightAmplitude * v);
  }
  return s;
}

// Power gain of the bilinear Butterworth low-pass, from its analogue prototype
// 1 / (s² + √2 s + 1) with s = (1/K)(1 − z⁻¹)/(1 + z⁻¹), K = tan(π fc / fs), fc capped at
// 0.45 fs; `complement` gives that of 1 − H instead.
double lowpassPower(int rateHz, double cutHz, double frequencyHz, bool complement) {
  const double k = std::tan(std::numbers::pi * std::min(cutHz, 0.45 * rateHz) / rateHz);
  const std::complex<double> z = std::polar(1.0, 2 * std::numbers::pi * frequencyHz / rateHz);
  const std::complex<double> s = (1.0 - 1.0 / z) / (1.0 + 1.0 / z) / k;
  std::complex<double> h = 1.0 / (s * s + std::numbers::sqrt2 * s + 1.0);
  if (complement) {
    h = 1.0 - h;
  }
  return std::norm(h);
}

TEST(Analyze, DigitalSilence) {
  stereo silent;
  silent.ch[0].assign(44100 * 10, 0.0);
  silent.ch[1].assign(44100 * 10, 0.0);
  const analysis a = analyze(44100, silent);
  EXPECT_EQ(a.Seconds, 10);
  EXPECT_EQ(a.Rate, 44100);
  EXPECT_NEAR(a.Level, -180, 1e-9);
  EXPECT_EQ(a.Crest, 0);
  EXPECT_EQ(a.Correlation, 0);
  EXPECT_EQ(a.Bass, 0);
  EXPECT_EQ(a.Treble, 0);
  EXPECT_EQ(a.Tempo, 0);
  EXPECT_EQ(a.TempoConf, 0);
  EXPECT_EQ(a.La, 440);
  EXPECT_EQ(a.Ref.Level, "faible");
  EXPECT_EQ(a.LaConf, 0);
  EXPECT_FALSE(a.HRTF);
  EXPECT_EQ(
      a.Notes,
      (std::vector<std::string>{
          "Peu de graves : presque tout le son se déplace.",
          "Peu d'aigus, or ils servent à distinguer l'avant de l'arrière : contraste renforcé.",
          "Stéréo déjà large : élargissement réduit.",
          "Son très compressé ou dense : moins de réverbération pour rester lisible.",
          "HRTF déconseillé : les deux canaux sont très différents (son peut-être déjà "
          "spatialisé), un second filtrage risque de le brouiller.",
      }));
}

TEST(Analyze, EmptyTrackReadsAsSilence) {
  const analysis a = analyze(44100, stereo{});
  EXPECT_EQ(a.Seconds, 0);
  EXPECT_NEAR(a.Level, -180, 1e-9);
  EXPECT_EQ(a.Crest, 0);
  EXPECT_EQ(a.Correlation, 0);
  EXPECT_EQ(a.Tempo, 0);
  EXPECT_EQ(jsonText(toJSON(a)).find("null"), std::string::npos);
}

// A sine's RMS is its amplitude / √2 (−3.0103 dB), its crest factor √2 (3.0103 dB). The
// sampled peak of a 1 kHz sine at 44.1 kHz falls short of the amplitude by under 1e-5 (1e-4 dB).
TEST(Analyze, SineLevelAndCrest) {
  struct levelCase {
    double frequencyHz, amplitude, levelDb;
  };
  const levelCase cases[] = {
      {1000, 1, -3.0103},
      {432, 0.05, -29.0309},  // 20·log10(0.05 / √2); the same sine reads −26 dB as a tone level
  };
  for (const levelCase& c : cases) {
    SCOPED_TRACE(c.frequencyHz);
    const analysis a =
        analyze(44100, sineTrack(44100, 10, c.frequencyHz, c.amplitude, c.amplitude));
    EXPECT_NEAR(a.Level, c.levelDb, 1e-3);
    EXPECT_NEAR(a.Crest, 3.0103, 1e-3);
  }
}

TEST(Analyze, CorrelationOfChannels) {
  struct correlationCase {
    double left, right, low, high;
  };
  const correlationCase cases[] = {
      {0.5, 0.5, 1 - 1e-12, 1},  // identical: at most 1, short of it by the 10⁻¹² guard
      {0.5, -0.5, -1, -1 + 1e-12},  // opposite
      {0.5, 0, 0, 0},  // one silent channel
      {0.5, 0.25, 1 - 1e-12, 1},  // correlation ignores the balance
  };
  for (const correlationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " / " << c.right);
    const double correlation =
        analyze(44100, sineTrack(44100, 1, 300, c.left, c.right)).Correlation;
    EXPECT_GE(correlation, c.low);
    EXPECT_LE(correlation, c.high);
  }
}

// Over 10 s the filters' start-up transients weigh less than 10⁻³ of the energy.
TEST(Analyze, BassAndTrebleSharesFollowTheFilters) {
  struct shareCase {
    int rateHz;
    double frequencyHz;
  };
  const shareCase cases[] = {{44100, 40},   {44100, 150}, {44100, 1000}, {44100, 10000},
                             {48000, 4000}, {8000, 3000}, {8000, 3900}};
  for (const shareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frequencyHz << " Hz at " << c.rateHz << " Hz");
    const analysis a = analyze(c.rateHz, sineTrack(c.rateHz, 10, c.frequencyHz, 0.5, 0.3));
    EXPECT_NEAR(a.Bass, lowpassPower(c.rateHz, 150, c.frequencyHz, false), 1e-3);
    // At 8000 Hz the treble split is capped at 3600 Hz.
    EXPECT_NEAR(a.Treble, lowpassPower(c.rateHz, 4000, c.frequencyHz, true), 1e-3);
  }
  // Without that cap a 4000 Hz edge at 8000 Hz would sit on the Nyquist frequency.
  EXPECT_GT(analyze(8000, sineTrack(8000, 10, 3900, 0.5, 0.5)).Treble, 0.5);
}

TEST(Analyze, TempoPitchAndRecommendationsFromTheTrack) {
  constexpr int rateHz = 44100;
  // A 120 BPM click on a steady 440 Hz tone.
  stereo track = sineTrack(rateHz, 20, 440, 0.2, 0.2);
  for (std::size_t beat = 0; beat < 40; ++beat) {
    const std::size_t start = beat * rateHz / 2;
    for (std::size_t k = 0; k < 200; ++k) {
      const double click =
          0.6 * std::exp(-static_cast<double>(k) / 44.1) * std::sin(0.3 * static_cast<double>(k));
      track.ch[0][start + k] += static_cast<float>(click);
      track.ch[1][start + k] += static_cast<float>(click);
    }
  }
  const stereo before = track;
  const analysis a = analyze(rateHz, track);
  EXPECT_EQ(track.ch, before.ch);  // only read
  EXPECT_NEAR(a.Tempo, 120, 1);
  EXPECT_GT(a.TempoConf, 0.1);
  EXPECT_EQ(a.D8.at("tour"), 8);
  EXPECT_EQ(a.Notes.back(), "Tempo estimé 120 BPM : un tour est calé sur la mesure.");
  EXPECT_EQ(a.La, a.Ref.La);
  EXPECT_EQ(a.LaConf, levelScore(a.Ref.Level));
}

// The measures come from one pass over the track, without a mid signal held whole: they must
// be, bit for bit, those of a pass per measure over that signal. Rates: one whose tempo blocks
// hold a single sample and run past the 60,000 the tempo reads, and two whose last block is cut.
TEST(Analyze, OnePassGivesThePerMeasurePassesBitForBit) {
  for (const int rateHz : {100, 8000, 44100}) {
    const std::size_t n = rateHz == 100 ? 70011 : static_cast<std::size_t>(rateHz) * 12 + 37;
    stereo track;
    std::uint32_t seed = 7;
    for (auto& channel : track.ch) channel.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
      const double beat = j % static_cast<std::size_t>(rateHz / 2 + 1) < 50 ? 0.8 : 0.0;
      track.ch[0][j] = static_cast<float>(0.3 * noise + beat);
      track.ch[1][j] = static_cast<float>(0.2 * noise - 0.5 * beat);
    }
    std::vector<double> mid(n);
    for (std::size_t j = 0; j < n; ++j) mid[j] = (double{track.ch[0][j]} + track.ch[1][j]) * 0.5;
    const auto energy = [](const std::vector<double>& x) {
      double sum = 0;
      for (const double v : x) sum += v * v;
      return sum;
    };
    const double midEnergy = energy(mid) + 1e-12;
    std::vector<double> treble = lowpass(mid, rateHz, 4000);
    for (std::size_t j = 0; j < n; ++j) treble[j] = mid[j] - treble[j];
    const tempoFound t = tempo(mid, rateHz);

    const analysis a = analyze(rateHz, track);
    EXPECT_EQ(a.Bass, energy(lowpass(mid, rateHz, 150)) / midEnergy) << rateHz;
    EXPECT_EQ(a.Treble, energy(treble) / midEnergy) << rateHz;
    EXPECT_EQ(a.Tempo, t.bpm) << rateHz;
    EXPECT_EQ(a.TempoConf, t.confidence) << rateHz;
    EXPECT_GT(a.Tempo, 0) << rateHz << ": the beat is found";
  }
}

TEST(Analyze, JsonKeysInOrder) {
  const analysis a = analyze(44100, sineTrack(44100, 2, 100, 0.5, 0.4));
  const json j = json::parse(jsonText(toJSON(a)));
  std::vector<std::string> keys;
  for (const auto& item : j.items()) {
    keys.push_back(item.key());
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"seconds", "rate", "level", "crest", "correlation",
                                            "bass", "treble", "tempo", "tempoConf", "la", "laConf",
                                            "d3", "d8", "notes", "hrtf", "ref"}));
  for (const char* table : {"d3", "d8"}) {
    std::vector<std::string> tableKeys;
    for (const auto& item : j[table].items()) {
      tableKeys.push_back(item.key());
    }
    EXPECT_TRUE(std::is_sorted(tableKeys.begin(), tableKeys.end())) << table;
    EXPECT_EQ(tableKeys.size(), 7u) << table;
  }
  EXPECT_TRUE(j["rate"].is_number_integer());
  EXPECT_EQ(j["seconds"].get<double>(), 2);
  EXPECT_EQ(j["level"].get<double>(), a.Level);  // shortest form reads back exactly
  EXPECT_EQ(j["notes"].get<std::vector<std::string>>(), a.Notes);
  EXPECT_EQ(j["hrtf"].get<bool>(), a.HRTF);
  EXPECT_EQ(j["ref"], json::parse(jsonText(toJSON(a.Ref))));
  const std::string text = jsonText(toJSON(a));
  // A near-mono, bass-heavy, dense sine: wider angle, smaller room; integers written bare.
  EXPECT_NE(
      text.find("\"d3\":{\"angle\":75,\"distance\":2.5,\"dosage\":80,\"hauteur\":10,\"piece\":30,"
                "\"retard\":10,\"salle\":22},\"d8\":{\"contraste\":85,"),
      std::string::npos)
      << text;
}

}  // namespace

}  // namespace valix
