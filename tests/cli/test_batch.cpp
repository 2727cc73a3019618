#include "cli/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/writeWAV.h"
#include "consoleRun.h"
#include "tests/noise.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

TEST(batch, summaryCountsInFrench) {
  EXPECT_EQ(batchSummary(0, 0), "0 fichier créé, 0 erreur");
  EXPECT_EQ(batchSummary(1, 1), "1 fichier créé, 1 erreur");
  EXPECT_EQ(batchSummary(12, 1), "12 fichiers créés, 1 erreur");
  EXPECT_EQ(batchSummary(2, 3), "2 fichiers créés, 3 erreurs");
}

class folders : public consoleFolder {
 protected:
  // A quarter of a second of noise at 16 kHz.
  void writeTrack(const fs::path& relative) {
    fs::create_directories((dir / relative).parent_path());
    ASSERT_TRUE(writeWAVFile((dir / relative).string(), 16000, 16, noiseStereo(4000, 5, 0.3)));
  }
};

struct batchCase {
  const char* args;
  std::string out;                  // standard output, exactly
  int status;
  std::vector<const char*> made;    // results that must exist
  std::vector<const char*> absent;  // results that must not
};

// Folders: every audio file in name order, sub-folders with -r only, results beside the files
// or mirrored under --sortie; a bad file is reported and the rest go on, the status then 1.
TEST_F(folders, renderEveryAudioFileAndSumUp) {
  writeTrack("good/a.wav");
  writeTrack("good/sub/b.wav");
  std::ofstream(dir / "good/notes.txt") << "pas de l'audio";
  writeTrack("mixed/c.wav");
  std::ofstream(dir / "mixed/bad.WAV") << "RIFF";  // an audio name that does not decode
  fs::create_directories(dir / "empty");
  writeTrack("clash/x.wav");
  writeTrack("clash/x.flac");
  writeTrack("clash/y_8d.wav");  // an earlier result: left alone
  std::ofstream(dir / "blocker") << "un fichier";

  const batchCase cases[] = {
      {"--mode 3d good",
       "Traitement 3d : good/a.wav\nCréé : good/a_3d.wav\n1 fichier créé, 0 erreur\n",
       0,
       {"good/a_3d.wav"},
       {"good/sub/b_3d.wav"}},
      {"--mode 8d -r --sortie out/8d good",
       "Traitement 8d : good/a.wav\nCréé : out/8d/a_8d.wav\nTraitement 8d : good/sub/b.wav\n"
       "Créé : out/8d/sub/b_8d.wav\n2 fichiers créés, 0 erreur\n",
       0,
       {"out/8d/a_8d.wav", "out/8d/sub/b_8d.wav"},
       {"good/a_8d.wav"}},
      {"--mode 3d --format flac mixed",
       "Traitement 3d : mixed/bad.WAV\nErreur : fichier WAV invalide\nTraitement 3d : mixed/c.wav\n"
       "Créé : mixed/c_3d.flac\n1 fichier créé, 1 erreur\n",
       1,
       {"mixed/c_3d.flac"},
       {"mixed/bad_3d.flac"}},
      {"--mode 3d empty", "Erreur : aucun fichier audio dans le dossier empty\n", 1, {}, {}},
      {"--mode 3d clash",
       "Erreur : la sortie clash/x_3d.wav écraserait une sortie précédente\n",
       1,
       {},
       {"clash/x_3d.wav", "clash/y_8d_3d.wav"}},
      {"--mode 3d --sortie blocker/out good", "", 1, {}, {"blocker/out/a_3d.wav"}},
      // A file named alone is no batch: no count, and its result goes to --sortie as well.
      {"--mode 3d --sortie out/files good/a.wav",
       "Traitement 3d : good/a.wav\nCréé : out/files/a_3d.wav\n",
       0,
       {"out/files/a_3d.wav"},
       {}},
      {"--mode 3d -o one.wav good", "Erreur : -o demande un seul fichier et --mode\n", 1, {}, {}},
  };
  for (const batchCase& c : cases) {
    SCOPED_TRACE(c.args);
    const console run = runValix(dir, c.args, "/dev/null");
    if (c.out.empty()) {
      EXPECT_TRUE(run.out.starts_with("Erreur : impossible de créer le dossier blocker/out : "))
          << run.out;
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.status, c.status);
    for (const char* made : c.made) EXPECT_TRUE(fs::exists(dir / made)) << made;
    for (const char* absent : c.absent) EXPECT_FALSE(fs::exists(dir / absent)) << absent;
  }
}

}  // namespace

}  // namespace valix
