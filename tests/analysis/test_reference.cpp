#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/reference.h"
#include "analysis/refframes.h"
#include "pitchSignals.h"

namespace valix {

namespace {

using namespace pitchSignals;

double centsFrom(double hz, double refHz) { return 1200 * std::log2(hz / refHz); }

// A melody that stays clear of collisions between its own harmonics: A3 C4 D4 F4 G4 B3.
const std::vector<int> kMelody = {-12, -9, -7, -4, -2, -10};
// A second melody on other notes, for passages that must not share notes with the first.
const std::vector<int> kOtherMelody = {-11, -8, -5, -3, -1, -6};

void expectDefault(const refResult& r) {
  EXPECT_EQ(r.La, 440);
  EXPECT_EQ(r.Level, "faible");
  EXPECT_EQ(r.Hz, 0);
  EXPECT_EQ(r.Presence, 0);
  EXPECT_EQ(r.Spread, 0);
  EXPECT_FALSE(r.Varies);
}

TEST(Reference, SilenceAndShortTracksGiveTheDefault) {
  expectDefault(reference(44100, makeTrack(44100, 20, {})));
  // One frame short of a transform, with a loud tone in it.
  std::vector<partial> tone = {{440, 0.5, 0, 1}};
  stereo shortTrack = makeTrack(44100, 1, tone);
  shortTrack.ch[0].resize(32767);
  shortTrack.ch[1].resize(32767);
  expectDefault(reference(44100, shortTrack));
  // A tone below the 1e-4 amplitude floor counts as silence.
  expectDefault(reference(44100, makeTrack(44100, 5, {{440, 0.5e-4, 0, 5}})));
  expectDefault(reference(0, makeTrack(44100, 2, tone)));
}

TEST(Reference, SteadySineIsMeasuredExactly) {
  const refResult r = reference(44100, makeTrack(44100, 10, {{440, 0.3, 0, 10}}));
  // The log-parabolic refinement on a Hann window is off by a few thousandths of a bin
  // (1.35 Hz) at most: well under 0.1 cent at 440 Hz.
  EXPECT_NEAR(centsFrom(r.La, 440), 0, 0.1);
  EXPECT_NEAR(centsFrom(r.Hz, 440), 0, 0.1);
  EXPECT_EQ(r.Presence, 1);
  EXPECT_NEAR(r.Spread, 0, 0.05);
  EXPECT_EQ(r.Level, "bonne");
  EXPECT_FALSE(r.Varies);
}

struct tuningCase {
  int rateHz;
  double aHz;
  double expectHz;  // what the method can report: the deviation from the nearest note
};

TEST(Reference, MeasuresTheTuningOfAMelodyWithHarmonics) {
  // 415.3 Hz is a whole semitone low: every note sits on an equal-tempered note of A = 440.
  const tuningCase cases[] = {{44100, 432, 432},      {44100, 440, 440}, {44100, 446, 446},
                              {44100, 415.3047, 440}, {96000, 432, 432}, {8000, 446, 446}};
  for (const tuningCase& c : cases) {
    std::vector<partial> parts;
    addMelody(parts, kMelody, c.aHz, 0, 60, 2.5);
    const refResult r = reference(c.rateHz, makeTrack(c.rateHz, 60, parts, 1e-3, 5));
    // Third harmonics sit 1.96 cents above their equal-tempered note and vote with the
    // fundamentals (some notes are both a third and a second or fourth harmonic): they pull
    // the consensus up by 0.6 to 0.8 cent on this melody, while a pure sine reads within
    // 0.1 cent. The method cannot tell a harmonic from a note, so 1 cent is the bound.
    EXPECT_NEAR(centsFrom(r.La, c.expectHz), 0, 1) << c.aHz << " Hz at " << c.rateHz;
    EXPECT_EQ(r.Level, "bonne") << c.aHz;
    EXPECT_FALSE(r.Varies);
    EXPECT_GT(r.Presence, 0.08);
    EXPECT_LT(r.Spread, 2);
    // The leading note is one of the played partials' notes, in the track's own tuning.
    const double q = 12 * std::log2(r.Hz / c.aHz);
    EXPECT_NEAR(q, std::round(q), 0.05) << r.Hz;
  }
}

TEST(ReferenceFrames, LayoutFollowsTrackLength) {
  const std::int64_t twentyMinutes = 44100LL * 1200;
  const refFrames longTrack = layFrames(44100, twentyMinutes);
  EXPECT_EQ(longTrack.size, 32768);
  EXPECT_EQ(longTrack.count, 2000);
  EXPECT_EQ(longTrack.segments, 4);
  EXPECT_EQ(frameStart(longTrack, twentyMinutes, 0), 0);
  EXPECT_EQ(frameStart(longTrack, twentyMinutes, 1999), twentyMinutes - 32768);
  EXPECT_EQ(segmentOf(longTrack, 499), 0);
  EXPECT_EQ(segmentOf(longTrack, 500), 1);
  EXPECT_EQ(segmentOf(longTrack, 1999), 3);

  // Short enough to half-overlap: frames every 16384 samples.
  const refFrames minute = layFrames(44100, 44100 * 60);
  EXPECT_EQ(minute.count, (44100 * 60 - 32768) / 16384 + 1);
  EXPECT_EQ(minute.segments, 1);
  EXPECT_EQ(frameStart(minute, 44100 * 60, 1), (44100 * 60 - 32768) / (minute.count - 1));

  const refFrames oneFrame = layFrames(44100, 32768);
  EXPECT_EQ(oneFrame.count, 1);
  EXPECT_EQ(frameStart(oneFrame, 32768, 0), 0);
  EXPECT_EQ(layFrames(44100, 32767).count, 0);
  EXPECT_EQ(layFrames(96000, 65536).size, 65536);
  EXPECT_EQ(layFrames(50000, 40000).size, 32768);
  // Two five-minute spans of a track with too few frames for them collapse into one segment.
  EXPECT_EQ(layFrames(8000, 8000LL * 600).segments, 2);
}

struct variationCase {
  const char* name;
  double firstAHz;   // tuning of the first passage
  double secondAHz;  // tuning of the second passage
  double splitSec;   // where the second passage starts
  bool otherNotes;   // the second passage plays other notes
  bool varies;
  const char* level;
};

// Twenty-minute tracks at 8000 Hz: four five-minute segments of 146 frames each, like the
// 500 of a 44.1 kHz track but 5.5 times less memory (150 MB instead of 850 MB).
TEST(Reference, ReportsTuningThatChangesBetweenPassages) {
  const variationCase cases[] = {
      // Every note is heard at both tunings: their deviations spread over 19.6 cents, so no
      // note is steady overall, yet each half measures cleanly on its own.
      {"440 then 445 at half time", 440, 445, 600, false, true, "faible"},
      // The last quarter's notes are too rare overall (4 % of frames each) to vote, so the
      // whole track grades "bonne", lowered because its last segment says otherwise.
      {"last quarter at 446 on other notes", 440, 446, 900, true, true, "moyenne"},
      {"440 throughout", 440, 440, 600, false, false, "bonne"},
      {"3 cents apart is within the tolerance", 440, 440 * std::exp2(3.0 / 1200), 600, false, false,
       "bonne"},
  };
  constexpr int kRateHz = 8000;
  constexpr double kSeconds = 1200;
  for (const variationCase& c : cases) {
    std::vector<partial> parts;
    addMelody(parts, kMelody, c.firstAHz, 0, c.splitSec, 2.5);
    addMelody(parts, c.otherNotes ? kOtherMelody : kMelody, c.secondAHz, c.splitSec, kSeconds, 2.5);
    const refResult r = reference(kRateHz, makeTrack(kRateHz, kSeconds, parts, 1e-3, 9));
    EXPECT_EQ(r.Varies, c.varies) << c.name;
    EXPECT_EQ(r.Level, c.level) << c.name;
  }
}

TEST(Estimate, SingleSteadyNote) {
  observations obs;
  for (double c : {4.0, 5.0, 6.0, 5.0, 5.5, 4.5, 5.0, 5.0, 5.0, 5.0}) obs[3].push_back({c, 1, 0});
  const refResult r = estimate(obs, 10, -1);
  // Sorted: 4 4.5 5 5 5 5 5 5 5.5 6; h = 9: quartiles at indexes 2 and 6, median at index 4.
  EXPECT_DOUBLE_EQ(r.La, 440 * std::exp2(5.0 / 1200));
  EXPECT_DOUBLE_EQ(r.Hz, 440 * std::exp2(3.05 / 12));
  EXPECT_DOUBLE_EQ(r.Presence, 1);
  EXPECT_DOUBLE_EQ(r.Spread, 0);
  EXPECT_EQ(r.Level, "bonne");
}

TEST(Estimate, NotesThatAreRareFewOrUnsteadyDoNotVote) {
  struct noteCase {
    const char* name;
    int count;
    std::int64_t frames;
    double halfSpreadCents;  // deviations alternate between minus and plus this
    bool kept;
  };
  const noteCase cases[] = {
      {"7 % of the frames", 7, 100, 0, false},    {"8 % of the frames", 8, 100, 0, true},
      {"3 observations", 3, 3, 0, false},         {"4 observations", 4, 4, 0, true},
      {"spread 14.5 cents", 12, 12, 7.25, false}, {"spread 14 cents", 12, 12, 7, true},
  };
  for (const noteCase& c : cases) {
    observations obs;
    for (int i = 0; i < c.count; ++i)
      obs[-5].push_back({(i % 2 == 0 ? -1 : 1) * c.halfSpreadCents, 1, 0});
    const refResult r = estimate(obs, c.frames, -1);
    if (!c.kept) {
      expectDefault(r);
      continue;
    }
    EXPECT_DOUBLE_EQ(r.Presence, static_cast<double>(c.count) / static_cast<double>(c.frames))
        << c.name;
    EXPECT_DOUBLE_EQ(r.Spread, 2 * c.halfSpreadCents) << c.name;
  }
}

struct voter {
  int note;
  int count;  // observations out of 10 frames, all at the same deviation
  double cents;
};

struct clusterCase {
  const char* name;
  std::vector<voter> voters;
  double expectCents;  // weighted mean deviation of the winning cluster
  int expectNote;
  const char* level;
};

TEST(Estimate, HeaviestClusterSetsTheTuningAndGrade) {
  // Weights are presence squared (no spread): 10 → 1, 8 → 0.64, 6 → 0.36, 5 → 0.25, 4 → 0.16.
  const clusterCase cases[] = {
      // Equal weights: the lowest note keeps the lead, with half of the total weight.
      {"tie", {{0, 10, 0}, {4, 10, 20}}, 0, 0, "bonne"},
      // 20 and 22 cents vote together (1.28 of 1.64) and meet at their weighted mean.
      {"two against one", {{0, 6, 0}, {4, 8, 20}, {7, 8, 22}}, 21, 4, "bonne"},
      // The same shape at presence 0.5: share 0.76 with two members only.
      {"rare pair", {{0, 4, 0}, {4, 5, 20}, {7, 5, 22}}, 21, 4, "moyenne"},
      // A third member lifts it to "bonne" (share 0.75 / 0.91).
      {"rare trio", {{0, 4, 0}, {4, 5, 20}, {7, 5, 22}, {9, 5, 21}}, 21, 4, "bonne"},
      // Three clusters of equal weight: a third of the weight is not a consensus.
      {"no consensus", {{0, 5, 0}, {4, 5, 20}, {7, 5, 40}}, 0, 0, "faible"},
  };
  for (const clusterCase& c : cases) {
    observations obs;
    for (const voter& v : c.voters)
      for (int i = 0; i < v.count; ++i) obs[v.note].push_back({v.cents, 0.5, 0});
    const refResult r = estimate(obs, 10, -1);
    EXPECT_NEAR(centsFrom(r.La, 440), c.expectCents, 1e-9) << c.name;
    const double leadCents = c.expectNote == 0 ? 0 : 20;  // the leader's own median
    EXPECT_NEAR(12 * std::log2(r.Hz / 440), c.expectNote + leadCents / 100, 1e-9) << c.name;
    EXPECT_EQ(r.Level, c.level) << c.name;
  }
}

TEST(Estimate, PartSelectsOneSegment) {
  observations obs;
  for (int i = 0; i < 10; ++i) {
    obs[2].push_back({1, 1, 0});
    obs[2].push_back({12, 1, 1});
  }
  EXPECT_NEAR(centsFrom(estimate(obs, 10, 0).La, 440), 1, 1e-9);
  EXPECT_NEAR(centsFrom(estimate(obs, 10, 1).La, 440), 12, 1e-9);
  EXPECT_EQ(estimate(obs, 10, 1).Presence, 1);
  // All parts together: 20 observations spread over 11 cents.
  EXPECT_EQ(estimate(obs, 20, -1).Spread, 11);
  expectDefault(estimate(obs, 10, 2));
  expectDefault(estimate(obs, 0, -1));
}

TEST(RefResult, JsonKeysInDeclarationOrder) {
  refResult r;
  EXPECT_EQ(jsonText(toJSON(r)),
            "{\"la\":440,\"level\":\"faible\",\"hz\":0,\"presence\":0,\"spread\":0,"
            "\"varies\":false}");
  r = {432.1, "moyenne", 216.05, 0.75, 2.5, true};
  EXPECT_EQ(jsonText(toJSON(r)),
            "{\"la\":432.1,\"level\":\"moyenne\",\"hz\":216.05,\"presence\":0.75,"
            "\"spread\":2.5,\"varies\":true}");
}

TEST(RefResult, LevelScores) {
  EXPECT_EQ(levelScore("bonne"), 1);
  EXPECT_EQ(levelScore("moyenne"), 0.5);
  EXPECT_EQ(levelScore("faible"), 0);
  EXPECT_EQ(levelScore("Bonne"), 0);
  EXPECT_EQ(levelScore(""), 0);
}

}  // namespace

}  // namespace valix
