#include "cli/programmes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "audio/read.h"
#include "audio/writeFLAC.h"
#include "audio/writeWAV.h"
#include "consoleRun.h"
#include "tests/noise.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

TEST(programmes, catalogueHoldsTheSixCategoriesInOrder) {
  std::vector<std::pair<std::string, int>> counts;
  for (const programme& p : programmes()) {
    if (counts.empty() || counts.back().first != p.category) counts.emplace_back(p.category, 0);
    ++counts.back().second;
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"Relaxation", 36},  {"Sommeil", 4},    {"Exploration", 13},
      {"Stimulation", 19}, {"Créativité", 5}, {"Breathwork", 4}};
  EXPECT_EQ(counts, expected);
  // Every name is found again by itself, and by no other programme's.
  std::set<const programme*> found;
  for (const programme& p : programmes()) {
    EXPECT_EQ(findProgramme(p.name), &p) << p.name;
    found.insert(findProgramme(p.name));
  }
  EXPECT_EQ(found.size(), 81u);
}

TEST(programmes, lengthsTagsAndNamesAsThePageReadsThem) {
  struct row {
    const char* typed;  // as a person may type it
    const char* name;   // the catalogue's
    double seconds;
    const char* tag;
  } rows[] = {
      {"Sieste regenerante", "Sieste régénérante", 1200, "DM_Sieste-régénérante"},
      {"#1 tuto first contact", "#1 Tuto First contact", 215, "DM_1-Tuto-First-contact"},
      {"THE SHAMAN'S WAY", "The Shaman's Way", 2400, "DM_The-Shamans-Way"},
      {"Breath Of Life", "Breath Of Life", 1210, "DM_Breath-Of-Life"},
      {"decollage", "Décollage", 1322, "DM_Décollage"},
      {"Live Session", "Live Session", 0, "DM_Live-Session"},
      {"s'eveiller (psychonaute)", "S'éveiller (Psychonaute)", 360, "DM_Séveiller-Psychonaute"},
  };
  for (const row& r : rows) {
    const programme* p = findProgramme(r.typed);
    ASSERT_NE(p, nullptr) << r.typed;
    EXPECT_EQ(p->name, r.name);
    EXPECT_EQ(programmeSeconds(*p), r.seconds) << r.name;
    EXPECT_EQ(programmeTag(*p), r.tag);
  }
  EXPECT_EQ(findProgramme("Day Drem"), nullptr);
  EXPECT_EQ(findProgramme(""), nullptr);
}

TEST(programmes, nearestNamesComeFirst) {
  struct row {
    const char* typed;
    std::vector<std::string> nearest;
  } rows[] = {
      {"Day Drem", {"Day Dream", "Dream", "Calm"}},
      // A name that holds what was typed, give or take a letter, comes before one merely close
      // as a whole; between those, the closer as a whole first.
      {"gama", {"Gamma", "Gamma Training", "The Shaman's Way"}},
      {"psychonaute",
       {"Le flow (Psychonaute)", "Confiance (Psychonaute)", "S'endormir (Psychonaute)"}},
      {"eveil", {"S'éveiller (Psychonaute)", "Envol", "Theta"}},
  };
  for (const row& r : rows) EXPECT_EQ(nearestProgrammes(r.typed), r.nearest) << r.typed;
}

// The family's settings reach the engines in their units, over the console's defaults.
TEST(programmes, familySettingsLandInTheRecord) {
  const consoleOpts day = withProgramme(*findProgramme("Day Dream"), {}, {});
  EXPECT_EQ(day.mode, "8d");
  EXPECT_EQ(day.engine.path, "huit");
  EXPECT_DOUBLE_EQ(day.engine.wet, 0.82);
  EXPECT_DOUBLE_EQ(day.engine.room, 0.34);
  EXPECT_DOUBLE_EQ(day.engine.turn, 24);
  ASSERT_TRUE(day.binaural && day.background && day.durationSeconds);
  EXPECT_DOUBLE_EQ(day.binaural->carrierHz, 216);
  EXPECT_DOUBLE_EQ(day.binaural->beatHz, 8);
  EXPECT_DOUBLE_EQ(day.binaural->level, 0.07);
  EXPECT_DOUBLE_EQ(day.background->carrierHz, 108);
  EXPECT_DOUBLE_EQ(day.background->level, 0.03);
  EXPECT_EQ(*day.durationSeconds, 1800);
  EXPECT_FALSE(day.tuning);

  const consoleOpts gamma = withProgramme(*findProgramme("Pure Waves 1 Gamma"), {.a432 = true}, {});
  EXPECT_EQ(gamma.mode, "3d");
  EXPECT_DOUBLE_EQ(gamma.engine.dist, 1.8);
  EXPECT_DOUBLE_EQ(gamma.engine.size, 0.22);
  EXPECT_DOUBLE_EQ(gamma.engine.mix, 0.55);
  EXPECT_DOUBLE_EQ(gamma.trebleDb, 1);
  EXPECT_FALSE(gamma.background);  // the focus family has none
  ASSERT_TRUE(gamma.tuning);
  EXPECT_DOUBLE_EQ(gamma.tuning->hzTarget, 432);
  EXPECT_TRUE(gamma.weakKeepsPitch);

  EXPECT_FALSE(withProgramme(*findProgramme("Live Session"), {}, {}).durationSeconds);

  // The tab's two other boxes unticked: the track keeps its length, no background tone; the
  // rest of the programme stays.
  const consoleOpts bare =
      withProgramme(*findProgramme("Day Dream"), {.fit = false, .tone = false}, {});
  EXPECT_FALSE(bare.durationSeconds);
  EXPECT_FALSE(bare.background);
  ASSERT_TRUE(bare.binaural);
  EXPECT_DOUBLE_EQ(bare.binaural->beatHz, 8);
  EXPECT_EQ(bare.engine.path, "huit");
}

class programmeRoad : public consoleFolder {
 protected:
  void SetUp() override {
    consoleFolder::SetUp();
    // Noise: nothing whose A can be measured.
    ASSERT_TRUE(writeWAVFile((dir / "in.wav").string(), 16000, 16, noiseStereo(8000, 4, 0.3)));
  }
};

// Refused before any file is read: the file named does not even exist.
TEST_F(programmeRoad, refusalsComeBeforeAnyFile) {
  struct row {
    const char* args;
    const char* message;
  } rows[] = {
      {"--programme 'Day Drem' absent.wav",
       "programme inconnu : Day Drem. Vouliez-vous dire « Day Dream », « Dream » ou « Calm » ? "
       "(--programmes les liste tous)"},
      {"--programme xyzzy absent.wav",
       "programme inconnu : xyzzy. Vouliez-vous dire « Aya », « Theta » ou « Calm » ? "
       "(--programmes les liste tous)"},
      {"--programme-432 absent.wav", "--programme-432 demande --programme"},
      {"--programme-sans-duree absent.wav", "--programme-sans-duree demande --programme"},
      {"--programme-sans-fond absent.wav", "--programme-sans-fond demande --programme"},
      {"absent.wav --programme", "option inconnue ou sans valeur : --programme"},
  };
  for (const row& r : rows) {
    const console c = runValix(dir, r.args);
    EXPECT_EQ(c.out, std::string("Erreur : ") + r.message + "\n") << r.args;
    EXPECT_EQ(c.status, 1) << r.args;
  }
}

TEST_F(programmeRoad, listNamesEveryProgrammeByCategory) {
  const console c = runValix(dir, "--programmes");
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(c.out.starts_with(
      "Relaxation · 36\n  Pure Waves 3 Alpha · 10 Hz · Détente : 8D lente · 20 min\n"
      "  Pure Waves 4 Theta · 5,5 Hz · Méditation : 8D très lente · 20 min\n"))
      << c.out;
  EXPECT_NE(c.out.find("\nBreathwork · 4\n"), std::string::npos);
  EXPECT_NE(c.out.find("  Live Session · 10 Hz · Concentration : 3D discrète · variable\n"),
            std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = c.out.find("\n  ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 81u);
}

// An option given beside a programme replaces the programme's value wherever it stands; the
// result is named after the programme and takes the input's format.
TEST_F(programmeRoad, explicitOptionsOverrideTheProgramme) {
  const auto made = [this](const std::string& args, const std::string& output) {
    fs::remove(dir / output);
    const console c = runValix(dir, args, "/dev/null");
    EXPECT_EQ(c.status, 0) << args << c.out;
    return std::pair(c.out, bytesOf(dir / output));
  };
  const auto plain = made("--programme 'Day Dream' --extrait in.wav", "in_DM_Day-Dream.wav");
  EXPECT_EQ(plain.first, "Traitement 8d : in.wav\nCréé : in_DM_Day-Dream.wav\n");
  const auto before =
      made("--tour 8 --programme 'Day Dream' --extrait in.wav", "in_DM_Day-Dream.wav");
  const auto after =
      made("--programme 'Day Dream' --extrait --tour 8 in.wav", "in_DM_Day-Dream.wav");
  EXPECT_GT(plain.second.size(), 1000u);
  EXPECT_TRUE(before.second == after.second);
  EXPECT_FALSE(before.second == plain.second);
  // Without a programme, the same settings written out give the same bytes.
  const auto spelled = made(
      "--mode 8d --trajet huit --tour 24 --dose8 0.82 --ecart 70 --elevation 50 --contraste 0.7 "
      "--graves 130 --salle 0.34 --graves-db 2 --battements 216,8,0.07 --fond 108,0.03 --extrait "
      "in.wav",
      "in_8d.wav");
  EXPECT_TRUE(spelled.second == plain.second);
  // Without its background tone, the same settings written out without --fond.
  const auto quiet =
      made("--programme 'Day Dream' --programme-sans-fond --extrait in.wav", "in_DM_Day-Dream.wav");
  const auto spelledQuiet = made(
      "--mode 8d --trajet huit --tour 24 --dose8 0.82 --ecart 70 --elevation 50 --contraste 0.7 "
      "--graves 130 --salle 0.34 --graves-db 2 --battements 216,8,0.07 --extrait in.wav",
      "in_8d.wav");
  EXPECT_TRUE(quiet.second == spelledQuiet.second);
  EXPECT_FALSE(quiet.second == plain.second);

  const auto three =
      made("--programme 'day dream' --mode 3d --extrait in.wav", "in_DM_Day-Dream.wav");
  EXPECT_EQ(three.first, "Traitement 3d : in.wav\nCréé : in_DM_Day-Dream.wav\n");
  const auto flac = made("--programme Calm --extrait --format flac in.wav", "in_DM_Calm.flac");
  EXPECT_EQ(flac.second.substr(0, 4), "fLaC");
}

// The music that cannot be measured keeps its pitch with the 432 Hz option, and says so; a
// FLAC comes out as FLAC, as the page's automatic format makes it.
TEST_F(programmeRoad, weakAKeepsThePitchAndFlacStaysFlac) {
  ASSERT_TRUE(writeFLACFile((dir / "f.flac").string(), 16000, 16, noiseStereo(8000, 4, 0.3)));
  const console tuned = runValix(dir, "--programme Calm --programme-432 --extrait f.flac");
  EXPECT_EQ(tuned.out,
            "Traitement 8d : f.flac\nAccord de cette musique non mesurable de façon fiable : "
            "hauteur d'origine conservée.\nCréé : f_DM_Calm.flac\n");
  const std::string tunedBytes = bytesOf(dir / "f_DM_Calm.flac");
  const console plain = runValix(dir, "--programme Calm --extrait f.flac", "/dev/null");
  EXPECT_EQ(plain.status, 0);
  EXPECT_TRUE(bytesOf(dir / "f_DM_Calm.flac") == tunedBytes);
  const auto back = read((dir / "f_DM_Calm.flac").string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rateHz, 16000);
  // A folder run again leaves the programme's results alone.
  const console again = runValix(dir, "--programme Calm --extrait --mode 8d .", "/dev/null");
  EXPECT_EQ(again.out,
            "Traitement 8d : ./f.flac\nCréé : ./f_DM_Calm.flac\nTraitement 8d : ./in.wav\n"
            "Créé : ./in_DM_Calm.wav\n2 fichiers créés, 0 erreur\n");
}

}  // namespace

}  // namespace valix
