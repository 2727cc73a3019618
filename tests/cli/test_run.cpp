/*
 * Checks `run` on argument lists that must fail, and `outputPath` on naming the output file. Each
 * failure is read through the outcome's `done` field, which holds an error with a message, and its
 * `plain` flag. The cases cover three stages: scan errors such as unknown options or unreadable
 * numbers, range checks on settings, and errors from reading the input file. The file stage is
 * reached only when every earlier check passes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/process.h"
#include "cli/run.h"

namespace valix {

namespace {

// One failing call: the arguments given to `run`, the exact error message expected, and the
// `plain` flag expected with it.
struct scanCase {
  std::vector<std::string> args;
  const char* message;
  bool plain;
};

// Every case fails before any file is read, so nothing is rendered.
TEST(run, scanAndValidationMessages) {
  // In these cases `plain` is true only for the empty argument list. Every other failure here,
  // including the one with only `--mode 8d` and no file, expects false.
  const scanCase cases[] = {
      {{"--dosage"}, "option inconnue ou sans valeur : --dosage", false},
      {{"x.wav", "--dosage"}, "option inconnue ou sans valeur : --dosage", false},
      {{"--dosage", "abc", "x.wav"}, "nombre invalide pour --dosage", false},
      {{"--volume", "3", "x.wav"}, "option inconnue ou sans valeur : --volume", false},
      {{"--mode=3d", "x.wav"}, "option inconnue ou sans valeur : --mode=3d", false},
      {{"--dosage", "1,5", "x.wav"}, "nombre invalide pour --dosage", false},
      {{"--tour", "1e999", "x.wav"}, "nombre invalide pour --tour", false},
      {{"--salle", "nan", "x.wav"}, "nombre invalide pour --salle", false},
      {{"--dosage", "+-1", "x.wav"}, "nombre invalide pour --dosage", false},
      // A number too small for a double is not an overflow: it reads as 0, which the range
      // check then judges; "+" is a sign like "-".
      {{"--tour", "1e-400", "x.wav"},
       "dosage entre 0 et 1, retard positif ou nul, tour positif",
       false},
      {{"--dosage", "+1.5", "x.wav"},
       "dosage entre 0 et 1, retard positif ou nul, tour positif",
       false},
      {{"--mode", "8d"}, "aucun fichier donné", false},
      {{}, "aucun fichier donné", true},
      {{"--mode", "3D", "x.wav"}, "--mode doit valoir 3d ou 8d", false},
      {{"--ir-g", "g.wav", "x.wav"}, "--ir-g et --ir-d vont ensemble", false},
      {{"--retard", "-5", "x.wav"},
       "dosage entre 0 et 1, retard positif ou nul, tour positif",
       false},
      {{"--tour", "0", "x.wav"}, "dosage entre 0 et 1, retard positif ou nul, tour positif", false},
      {{"--dosage", "1.01", "x.wav"},
       "dosage entre 0 et 1, retard positif ou nul, tour positif",
       false},
      {{"-o", "out.wav", "a.wav"}, "-o demande un seul fichier et --mode", false},
      {{"--mode", "3d", "-o", "o.wav", "a.wav", "b.wav"},
       "-o demande un seul fichier et --mode",
       false},
      // The last occurrence wins: the bad mode is replaced before validation.
      {{"--mode", "x", "--mode", "3d", "--tour", "-1", "a.wav"},
       "dosage entre 0 et 1, retard positif ou nul, tour positif",
       false},
      // A value is taken whatever it looks like, and an empty argument is a file name.
      {{"--ir-g", "-x", "--ir-d", "", "--mode", "3d", "-o", "a.wav"}, "aucun fichier donné", false},
      // Loudness targets from -30 to -5 LUFS, both included; --sonie takes no value.
      {{"--lufs", "-30.01", "x.wav"}, "--lufs doit être entre -30 et -5", false},
      {{"--lufs", "-4.99", "x.wav"}, "--lufs doit être entre -30 et -5", false},
      {{"--lufs", "14", "x.wav"}, "--lufs doit être entre -30 et -5", false},
      {{"--lufs", "-14dB", "x.wav"}, "nombre invalide pour --lufs", false},
      {{"x.wav", "--lufs"}, "option inconnue ou sans valeur : --lufs", false},
      {{"--sonie"}, "aucun fichier donné", false},
      {{"--sonie", "-14", "x.wav"}, "option inconnue ou sans valeur : -14", false},
      {{"--lufs", "-30", "--sonie", "--lufs", "-5"}, "aucun fichier donné", false},
  };
  // The message is streamed into each assertion so that a failure names its case.
  for (const auto& c : cases) {
    const auto outcome = run(c.args);
    // ASSERT rather than EXPECT: `error()` is read on the next line, so it must only run once
    // `done` is known to hold a failure.
    ASSERT_FALSE(outcome.done) << c.message;
    EXPECT_EQ(outcome.done.error().message, c.message);
    EXPECT_EQ(outcome.plain, c.plain) << c.message;
  }
}

// Every render setting is judged as it is scanned, against the window's range; the file does
// not exist, so a value let through would end on the read error instead.
TEST(run, renderSettingsRefusedWithTheirRange) {
  // Each case omits the input file; the loop below appends one.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--distance", "6.01"}, "réglage invalide : --distance (1 à 6)"},
      {{"--ouverture", "9"}, "réglage invalide : --ouverture (10 à 130)"},
      {{"--hauteur", "-31"}, "réglage invalide : --hauteur (-30 à 60)"},
      {{"--piece", "1.5"}, "réglage invalide : --piece (0 à 1)"},
      {{"--sens", "2"}, "réglage invalide : --sens (-1 à 1)"},
      {{"--ecart", "151"}, "réglage invalide : --ecart (0 à 150)"},
      {{"--elevation", "81"}, "réglage invalide : --elevation (0 à 80)"},
      {{"--contraste", "-0.1"}, "réglage invalide : --contraste (0 à 1)"},
      {{"--graves", "301"}, "réglage invalide : --graves (0 à 300)"},
      {{"--dose8", "2"}, "réglage invalide : --dose8 (0 à 1)"},
      {{"--graves-db", "9.5"}, "réglage invalide : --graves-db (-9 à 9)"},
      {{"--aigus-db", "abc"}, "nombre invalide pour --aigus-db"},
      {{"--ratio", "1.26"}, "réglage invalide : --ratio (0.8 à 1.25)"},
      {{"--duree", "29"}, "réglage invalide : --duree (30 à 7800)"},
      {{"--la-origine", "470"}, "réglage invalide : --la-origine (415 à 466)"},
      {{"--trajet", "Sphere"}, "réglage invalide : --trajet (sphere, cercle, huit ou vertical)"},
      {{"--frequence", "22050"}, "réglage invalide : --frequence (44100, 48000 ou 96000)"},
      {{"--bits", "32"}, "réglage invalide : --bits (16 ou 24)"},
      {{"--format", "ogg"}, "réglage invalide : --format (wav, flac ou mp3)"},
      {{"--debit", "160"}, "réglage invalide : --debit (320, 256, 192 ou 128)"},
      {{"--battements", "216,10"},
       "réglage invalide : --battements (porteuse 50 à 1000 Hz, écart 0.5 à 40 Hz, niveau 0 à "
       "0.3)"},
      {{"--battements", "216,10,0.31"},
       "réglage invalide : --battements (porteuse 50 à 1000 Hz, écart 0.5 à 40 Hz, niveau 0 à "
       "0.3)"},
      {{"--battements", "40,10,0.1"},
       "réglage invalide : --battements (porteuse 50 à 1000 Hz, écart 0.5 à 40 Hz, niveau 0 à "
       "0.3)"},
      {{"--fond", "432,0.02,1"},
       "réglage invalide : --fond (fréquence 20 à 2000 Hz, niveau 0 à 0.3)"},
      {{"--fond", "432,"}, "réglage invalide : --fond (fréquence 20 à 2000 Hz, niveau 0 à 0.3)"},
      // The page's own bounds for a tuning: 0.8 to 1.25 times the note moved.
      {{"--accord", "300"}, "fréquence hors limites : entre 352 et 550 Hz"},
      {{"--accord", "Do=700"}, "fréquence hors limites : entre 419 et 654 Hz"},
      {{"--accord", "La=360", "--la-origine", "460"},
       "fréquence hors limites : entre 368 et 575 Hz"},
      {{"--accord", "solfeggio=500"},
       "réglage invalide : --accord (432, La=432, Do=528 ou solfeggio=528 ; solfeggio : 174, 285, "
       "396, 417, 528, 639, 741, 852 ou 963)"},
      {{"--mode", "3d", "--format", "flac", "-o", "a.wav"},
       "l'extension de -o ne correspond pas à --format flac"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> all = args;
    // This path cannot exist, so a setting wrongly accepted would end on the read error and fail
    // the message comparison.
    all.push_back("/nonexistent/x.wav");
    const auto outcome = run(all);
    ASSERT_FALSE(outcome.done) << message;
    EXPECT_EQ(outcome.done.error().message, message);
    // Range refusals expect `plain` false, just as the scan errors do.
    EXPECT_FALSE(outcome.plain);
  }
}

TEST(run, readErrorsStopTheRun) {
  // A missing file with no options: the message must contain the file name, and `plain` is true.
  const auto missing = run({"/nonexistent/missing.wav"});
  ASSERT_FALSE(missing.done);
  EXPECT_TRUE(missing.plain);
  EXPECT_NE(missing.done.error().message.find("missing.wav"), std::string::npos);

  // The extension is judged after reading: an existing .ogg is refused by its format, a
  // missing one by the file system.
  const auto ogg = std::filesystem::temp_directory_path() / "valix-run-test.ogg";
  // The four bytes only make the file exist; its extension is what gets it refused.
  std::ofstream(ogg) << "OggS";
  const auto existing = run({"--mode", "3d", ogg.string()});
  ASSERT_FALSE(existing.done);
  EXPECT_EQ(existing.done.error().message, "seuls les fichiers .wav, .mp3 et .flac sont acceptés");
  EXPECT_FALSE(existing.plain);
  std::filesystem::remove(ogg);
  // Once the file is removed, the same arguments must fail with a different message. This shows
  // the file's existence is checked before its extension.
  const auto gone = run({"--mode", "3d", ogg.string()});
  ASSERT_FALSE(gone.done);
  EXPECT_NE(gone.done.error().message, existing.done.error().message);
}

// Only the last path component's last dot starts the extension. For "a/b.c/song.tar.flac" only
// ".flac" is dropped, giving "song.tar_3d.wav". Backslash counts as a separator, so "dir.v2" is
// kept. For ".hidden" the whole name is the extension, leaving just "_3d.wav".
TEST(outputPath, replacesTheExtensionOfTheFileNameOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"song.wav", "song_3d.wav"},
      {"song", "song_3d.wav"},
      {"dir.v2/song", "dir.v2/song_3d.wav"},
      {"dir.v2\\song", "dir.v2\\song_3d.wav"},
      {"a/b.c/song.tar.flac", "a/b.c/song.tar_3d.wav"},
      {".hidden", "_3d.wav"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(outputPath(in, "3d"), want) << in;
  // A third argument replaces the default "wav" extension: "song.mp3" in mode 8d with "flac"
  // becomes "song_8d.flac".
  EXPECT_EQ(outputPath("a/song.mp3", "8d", "flac"), "a/song_8d.flac");
}

}  // namespace

}  // namespace valix
