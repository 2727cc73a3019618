/*
 * Tests analysis::recommend, which turns the measures Bass, Treble, Correlation, Crest, Tempo and
 * TempoConf into the D3 and D8 setting tables, a list of notes and the HRTF flag. Each case starts
 * from measures that fire no rule but HRTF, changes one measure, and compares whole tables, with
 * only the expected keys overwritten. Notes are compared as exact strings and in order, with the
 * HRTF note always last. turnSeconds, which sets d8.tour from the tempo, is also tested directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analyze.h"
#include "analysis/recommend.h"

namespace valix {

namespace {

// The tables recommend starts from. Each expectation below is one of these, with only the listed
// keys changed.
const settingTable defaults3D = {{"angle", 60}, {"distance", 2.5}, {"dosage", 80}, {"hauteur", 10},
                                 {"piece", 40}, {"retard", 10},    {"salle", 30}};
const settingTable defaults8D = {{"contraste", 60}, {"dose8", 85}, {"ecart", 50}, {"elevation", 40},
                                 {"graves", 120},   {"salle", 18}, {"tour", 12}};

// Compared character for character, so any change of wording in recommend must be copied here.
const std::string hrtfYes =
    "HRTF conseillé : il aide à situer le son devant, derrière, en haut et en bas.";
const std::string hrtfNo =
    "HRTF déconseillé : les deux canaux sont très différents (son peut-être déjà spatialisé), un "
    "second "
    "filtrage risque de le brouiller.";
const std::string muchBass = "Beaucoup de graves : ils restent davantage au centre.";
const std::string littleBass = "Peu de graves : presque tout le son se déplace.";
const std::string littleTreble =
    "Peu d'aigus, or ils servent à distinguer l'avant de l'arrière : contraste renforcé.";
const std::string muchTreble = "Son riche en aigus : contraste avant/arrière modéré.";
const std::string wide = "Stéréo déjà large : élargissement réduit.";
const std::string mono = "Son presque mono : sources virtuelles plus écartées.";
const std::string dense =
    "Son très compressé ou dense : moins de réverbération pour rester lisible.";
const std::string dynamic = "Son très dynamique : pièce plus grande, source plus lointaine.";

// Measures that trigger no rule but the HRTF one.
analysis middling() {
  // Each measure sits between its two thresholds: bass 0.08 to 0.4, treble 0.03 to 0.2,
  // correlation 0.4 to 0.95, crest 9 to 18. Tempo keeps its default, which adds no tempo note.
  analysis a;
  a.Bass = 0.2;
  a.Treble = 0.1;
  a.Correlation = 0.7;
  a.Crest = 12;
  return a;
}

TEST(Recommend, MiddlingTrackKeepsDefaultsWithOneNote) {
  analysis a = middling();
  a.recommend();
  EXPECT_EQ(a.D3, defaults3D);
  EXPECT_EQ(a.D8, defaults8D);
  EXPECT_EQ(a.Notes, std::vector<std::string>{hrtfYes});
  EXPECT_TRUE(a.HRTF);
}

// The member pointer lets one loop set any of the four measures. The changed tables list only keys
// that differ from the defaults.
struct ruleCase {
  const char* name;
  double analysis::*measure;
  double value;
  settingTable changed3D;
  settingTable changed8D;
  std::vector<std::string> notes;  // in order, the HRTF note included
};

TEST(Recommend, ThresholdsAreStrictAndChangeTheirKeys) {
  // Each threshold is tried just past its bound and exactly on it. Only the values past it change
  // anything, so each of these comparisons is strict. Correlation has a second bound at 0.15: 0.15
  // still ends with hrtfYes, while 0.149 ends with hrtfNo. Both keep the wide-stereo changes.
  const ruleCase cases[] = {
      {"bass above 0.4",
       &analysis::Bass,
       0.40000000001,
       {},
       {{"graves", 170}},
       {muchBass, hrtfYes}},
      {"bass exactly 0.4", &analysis::Bass, 0.4, {}, {}, {hrtfYes}},
      {"bass below 0.08",
       &analysis::Bass,
       0.07999999999,
       {},
       {{"graves", 70}},
       {littleBass, hrtfYes}},
      {"bass exactly 0.08", &analysis::Bass, 0.08, {}, {}, {hrtfYes}},
      {"treble below 0.03",
       &analysis::Treble,
       0.02999999999,
       {},
       {{"contraste", 85}},
       {littleTreble, hrtfYes}},
      {"treble exactly 0.03", &analysis::Treble, 0.03, {}, {}, {hrtfYes}},
      {"treble above 0.2",
       &analysis::Treble,
       0.20000000001,
       {},
       {{"contraste", 45}},
       {muchTreble, hrtfYes}},
      {"treble exactly 0.2", &analysis::Treble, 0.2, {}, {}, {hrtfYes}},
      {"correlation below 0.4",
       &analysis::Correlation,
       0.39999999999,
       {{"dosage", 70}, {"angle", 45}},
       {{"ecart", 30}},
       {wide, hrtfYes}},
      {"correlation exactly 0.4", &analysis::Correlation, 0.4, {}, {}, {hrtfYes}},
      {"correlation above 0.95",
       &analysis::Correlation,
       0.95000000001,
       {{"angle", 75}},
       {{"ecart", 70}},
       {mono, hrtfYes}},
      {"correlation exactly 0.95", &analysis::Correlation, 0.95, {}, {}, {hrtfYes}},
      {"correlation 0.3",
       &analysis::Correlation,
       0.3,
       {{"dosage", 70}, {"angle", 45}},
       {{"ecart", 30}},
       {wide, hrtfYes}},
      {"correlation exactly 0.15",
       &analysis::Correlation,
       0.15,
       {{"dosage", 70}, {"angle", 45}},
       {{"ecart", 30}},
       {wide, hrtfYes}},
      {"correlation 0.149",
       &analysis::Correlation,
       0.149,
       {{"dosage", 70}, {"angle", 45}},
       {{"ecart", 30}},
       {wide, hrtfNo}},
      {"crest below 9",
       &analysis::Crest,
       8.99999999,
       {{"salle", 22}, {"piece", 30}},
       {{"salle", 12}},
       {dense, hrtfYes}},
      {"crest exactly 9", &analysis::Crest, 9, {}, {}, {hrtfYes}},
      {"crest above 18",
       &analysis::Crest,
       18.0000001,
       {{"salle", 40}, {"piece", 55}, {"distance", 3.2}},
       {},
       {dynamic, hrtfYes}},
      {"crest exactly 18", &analysis::Crest, 18, {}, {}, {hrtfYes}},
  };
  for (const ruleCase& c : cases) {
    SCOPED_TRACE(c.name);
    analysis a = middling();
    // Applies the member pointer to a fresh copy, so no case inherits another's change.
    a.*c.measure = c.value;
    a.recommend();
    // Expected tables are the defaults with the case's keys overwritten. A rule that touches an
    // unlisted key makes the comparison fail.
    settingTable expected3D = defaults3D, expected8D = defaults8D;
    for (const auto& [key, value] : c.changed3D) {
      expected3D[key] = value;
    }
    for (const auto& [key, value] : c.changed8D) {
      expected8D[key] = value;
    }
    EXPECT_EQ(a.D3, expected3D);
    EXPECT_EQ(a.D8, expected8D);
    EXPECT_EQ(a.Notes, c.notes);
    // The flag must match the closing note: true exactly when the last note is hrtfYes.
    EXPECT_EQ(a.HRTF, c.notes.back() == hrtfYes);
  }
}

TEST(Recommend, TempoSetsTurnLength) {
  struct tempoCase {
    double bpm, confidence;
    double turn;       // expected d8.tour, s
    const char* note;  // expected last note, or nullptr for none
  };
  // Sixteen beats give 16 * 60 / bpm seconds, folded into 8 to 20 s and rounded to 0.1 s. For
  // example, 130 BPM gives 7.385 s, doubled to 14.77 and rounded to 14.8. The note shows the tempo
  // rounded to a whole BPM, 97.4 giving 97. Without a note the turn stays at the default 12.
  const tempoCase cases[] = {
      {120, 0.5, 8, "Tempo estimé 120 BPM : un tour est calé sur la mesure."},
      {100, 0.5, 9.6, "Tempo estimé 100 BPM : un tour est calé sur la mesure."},
      {60, 0.5, 16, "Tempo estimé 60 BPM : un tour est calé sur la mesure."},
      {130, 0.5, 14.8, "Tempo estimé 130 BPM : un tour est calé sur la mesure."},  // 7.385 doubled
      {180, 0.5, 10.7, "Tempo estimé 180 BPM : un tour est calé sur la mesure."},  // 5.333 doubled
      {47, 0.5, 10.2, "Tempo estimé 47 BPM : un tour est calé sur la mesure."},  // 20.43 halved
      {97.4, 0.5, 9.9, "Tempo estimé 97 BPM : un tour est calé sur la mesure."},  // 9.856 s
      {120, 0.1, 12, nullptr},  // confidence not above 0.1
      {120, 0.10000001, 8, "Tempo estimé 120 BPM : un tour est calé sur la mesure."},
      {0, 0.9, 12, nullptr},
  };
  for (const tempoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpm << " BPM, confidence " << c.confidence);
    analysis a = middling();
    a.Tempo = c.bpm;
    a.TempoConf = c.confidence;
    a.recommend();
    EXPECT_EQ(a.D8.at("tour"), c.turn);
    if (c.note != nullptr) {
      // ASSERT stops the case before Notes[1] is read from a shorter list.
      ASSERT_EQ(a.Notes.size(), 2u);
      EXPECT_EQ(a.Notes[1], c.note);
    } else {
      EXPECT_EQ(a.Notes, std::vector<std::string>{hrtfYes});
    }
  }
}

TEST(Recommend, SilentTrackNotesInOrder) {
  // Zero fires every low-side rule, and the notes come out in rule order: bass, treble,
  // correlation, crest, then HRTF. Correlation 0 is below 0.15 too, so the HRTF note is the
  // negative one.
  analysis a;  // every measure 0, as analyze gives for digital silence
  a.recommend();
  EXPECT_EQ(a.Notes, (std::vector<std::string>{littleBass, littleTreble, wide, dense, hrtfNo}));
  const settingTable expected3D = {{"angle", 45},   {"distance", 2.5}, {"dosage", 70},
                                   {"hauteur", 10}, {"piece", 30},     {"retard", 10},
                                   {"salle", 22}};
  const settingTable expected8D = {{"contraste", 85}, {"dose8", 85},  {"ecart", 30},
                                   {"elevation", 40}, {"graves", 70}, {"salle", 12},
                                   {"tour", 12}};
  EXPECT_EQ(a.D3, expected3D);
  EXPECT_EQ(a.D8, expected8D);
  EXPECT_FALSE(a.HRTF);
}

TEST(Recommend, ReplacesTablesAndAppendsNotes) {
  analysis a = middling();
  // The stale key must vanish, because recommend rebuilds D3 from the defaults. Notes are appended
  // instead, so two calls leave two HRTF notes.
  a.D3 = {{"stale", 1}};
  a.recommend();
  a.recommend();
  EXPECT_EQ(a.D3, defaults3D);
  EXPECT_EQ(a.Notes, (std::vector<std::string>{hrtfYes, hrtfYes}));
}

TEST(TurnSeconds, FoldsSixteenBeatsIntoEightToTwentySeconds) {
  struct turnCase {
    double bpm, seconds;
  };
  // Bounds are inclusive. 48 BPM gives exactly 20 s, while 47.9 gives 20.04, halved to 10. 120
  // gives 8, while 120.1 gives 7.99, doubled to 16. 400 gives 2.4, doubled twice to 9.6.
  const turnCase cases[] = {{48, 20}, {47.9, 10}, {120, 8}, {120.1, 16}, {240, 8}, {400, 9.6}};
  for (const turnCase& c : cases) {
    SCOPED_TRACE(c.bpm);
    EXPECT_EQ(turnSeconds(c.bpm), c.seconds);
  }
}

}  // namespace

}  // namespace valix
