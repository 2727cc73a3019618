#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/findTone.h"
#include "analysis/toneReport.h"
#include "pitchSignals.h"

namespace valix {

namespace {

using namespace pitchSignals;

channelData channelOf(int rateHz, double seconds, const std::vector<partial>& parts,
                      double noiseAmp = 0) {
  return makeTrack(rateHz, seconds, parts, noiseAmp, 3).ch[0];
}

// A sine of amplitude 0.05 is -26.02 dB; between two bins the Hann window's scalloping loses
// up to 1.42 dB, so the level lies in [-27.45, -26.02] (plus a little for the noise).
constexpr double kSineDb = -26.0206;
constexpr double kScallopDb = 1.43;

TEST(FindTone, MeasuresASineNearTheExpectedFrequency) {
  // On-bin, between bins and in between, at common rates, some with noise 60 dB down.
  struct toneCase {
    int rateHz;
    double seconds;
    double hz;
    double expectHz;
    double noise;
  };
  const toneCase cases[] = {
      {44100, 10, 432, 432, 0},        {44100, 10, 432, 432.7, 0},    {44100, 4, 528.17, 528, 0},
      {48000, 10, 136.1, 136.1, 5e-5}, {96000, 10, 963, 962.2, 5e-5}, {44100, 2, 174, 174.5, 0},
      {8000, 30, 285, 285, 5e-5},      {44100, 10, 40.05, 40, 0},
  };
  for (const toneCase& c : cases) {
    const channelData x = channelOf(c.rateHz, c.seconds, {{c.hz, 0.05, 0, c.seconds}}, c.noise);
    const toneReading r = findTone(x, c.rateHz, c.expectHz);
    // The log-parabola on a Hann window misses the peak by under 2 % of a bin
    // (bins of 0.06 to 0.73 Hz here).
    std::size_t window = 131072;
    while (window > x.size()) window /= 2;
    const double binHz = static_cast<double>(c.rateHz) / static_cast<double>(window);
    EXPECT_NEAR(r.hz, c.hz, 0.02 * binHz) << c.hz << " Hz at " << c.rateHz;
    EXPECT_LE(r.db, kSineDb + 0.01) << c.hz;
    EXPECT_GE(r.db, kSineDb - kScallopDb) << c.hz;
  }
}

TEST(FindTone, SearchesOnlyAboutOneHertzAroundTheExpectation) {
  const channelData x = channelOf(44100, 10, {{432, 0.05, 0, 10}, {434, 0.5, 0, 10}});
  // The ten times louder tone 2 Hz away does not capture the measurement.
  const toneReading near432 = findTone(x, 44100, 432);
  EXPECT_NEAR(near432.hz, 432, 0.01);
  EXPECT_NEAR(near432.db, kSineDb, kScallopDb);
  // The range 435 … 437 Hz holds only the skirts of the tones: the answer is its strongest bin.
  const toneReading miss = findTone(channelOf(44100, 10, {{432, 0.05, 0, 10}}), 44100, 436);
  const double binHz = 44100 / 131072.0;
  EXPECT_GE(miss.hz, (std::floor(435 / binHz) - 0.5) * binHz);
  EXPECT_LE(miss.hz, (std::floor(437 / binHz) + 1.5) * binHz);
  EXPECT_LT(miss.db, kSineDb - 40);
}

TEST(FindTone, WindowSizeFollowsTheChannelLength) {
  // In silence every bin is equal, so the answer is the lowest searched bin, whose frequency
  // shows the window: lo = ⌊(expected − 1) ÷ (rate ÷ N)⌋.
  struct sizeCase {
    std::size_t samples;
    double window;  // 0: too short to measure
  };
  const sizeCase cases[] = {{4095, 0},       {4096, 4096},     {88200, 65536},
                            {131071, 65536}, {131072, 131072}, {441000, 131072}};
  for (const sizeCase& c : cases) {
    const toneReading r = findTone(channelData(c.samples, 0.0f), 44100, 101);
    if (c.window == 0) {
      EXPECT_EQ(r.hz, 0);
      EXPECT_EQ(r.db, -120);
      continue;
    }
    const double binHz = 44100 / c.window;
    EXPECT_DOUBLE_EQ(r.hz, std::floor(100 / binHz) * binHz) << c.samples;
    EXPECT_DOUBLE_EQ(r.db, -240) << c.samples;
  }
  EXPECT_EQ(findTone({}, 44100, 440).db, -120);
}

TEST(FindTone, LooksAtTheMiddleOfTheChannel) {
  // 10 s at 44.1 kHz: the window covers samples 154,964 … 286,035, 3.51 s to 6.49 s.
  const toneReading early = findTone(channelOf(44100, 10, {{440, 0.05, 0, 3.4}}), 44100, 440);
  const toneReading middle = findTone(channelOf(44100, 10, {{440, 0.05, 3.6, 6.4}}), 44100, 440);
  EXPECT_LT(early.db, -200);
  EXPECT_NEAR(middle.hz, 440, 0.05);
  // The tone fills 2.8 s of the 2.97 s window, missing only its quiet ends.
  EXPECT_NEAR(middle.db, kSineDb, 0.5);
}

TEST(FindTone, ExpectationsOutsideTheSpectrumGiveNothing) {
  const channelData x = channelOf(8000, 5, {{440, 0.05, 0, 5}});
  for (double hz : {-50.0, 5000.0, 1e300, std::nan("")}) {
    const toneReading r = findTone(x, 8000, hz);
    EXPECT_EQ(r.hz, 0) << hz;
    EXPECT_EQ(r.db, -120) << hz;
  }
}

// Several tones of one channel share one transform; each reading is the one of findTone
// alone, out-of-range frequencies and a channel too short included.
TEST(FindTone, SeveralTonesReadAsEachAlone) {
  struct channelCase {
    int rateHz;
    double seconds;
    std::vector<double> expectedHz;
  };
  const channelCase cases[] = {
      {44100, 10, {200, 120, 208, 1e9, -5, 120.4}},
      {48000, 4, {300.5, 300.5}},
      {44100, 0.05, {200, 120}},
      {8000, 10, {}},
  };
  for (const channelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rateHz << " Hz, " << c.seconds << " s");
    const channelData x = channelOf(c.rateHz, c.seconds,
                                    {{200, 0.05, 0, c.seconds}, {120, 0.04, 0, c.seconds}}, 5e-5);
    const std::vector<toneReading> all = findTones(x, c.rateHz, c.expectedHz);
    ASSERT_EQ(all.size(), c.expectedHz.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      const toneReading alone = findTone(x, c.rateHz, c.expectedHz[i]);
      EXPECT_EQ(all[i].hz, alone.hz) << c.expectedHz[i];
      EXPECT_EQ(all[i].db, alone.db) << c.expectedHz[i];
    }
  }
  const channelData tones = channelOf(44100, 10, {{200, 0.05, 0, 10}, {120, 0.04, 0, 10}});
  const std::vector<toneReading> both = findTones(tones, 44100, std::vector<double>{120, 200});
  EXPECT_NEAR(both[0].hz, 120, 0.01);
  EXPECT_NEAR(both[1].hz, 200, 0.01);
}

TEST(ToneReport, JsonKeysInDeclarationOrder) {
  report r;
  r.La = 432.5;
  r.LaConf = 0.5;
  EXPECT_EQ(jsonText(toJSON(r)), "{\"la\":432.5,\"laConf\":0.5,\"tones\":null}");
  r.Tones = {{"Binaural, oreille gauche", 432, 432.01, -26.5}, {"Fond \"doux\"", 528, 0.1, -240}};
  EXPECT_EQ(jsonText(toJSON(r)),
            "{\"la\":432.5,\"laConf\":0.5,\"tones\":["
            "{\"name\":\"Binaural, oreille gauche\",\"expected\":432,\"measured\":432.01,"
            "\"db\":-26.5},"
            "{\"name\":\"Fond \\\"doux\\\"\",\"expected\":528,\"measured\":0.1,\"db\":-240}]}");
}

}  // namespace

}  // namespace valix
