#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/writeWAV.h"
#include "consoleRun.h"
#include "tests/noise.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

class progressDisplay : public consoleFolder {
 protected:
  void SetUp() override {
    consoleFolder::SetUp();
    // Long enough for the renderers to report many steps.
    ASSERT_TRUE(
        writeWAVFile((dir / "long.wav").string(), 16000, 16, noiseStereo(16000 * 20, 3, 0.3)));
  }
};

// On a terminal each mode gets its line, redrawn in place from 0 to 100 % and erased before the
// file's result is announced; the announcements themselves are unchanged.
TEST_F(progressDisplay, terminalSeesTheLineRedrawnAndErased) {
  // `script` gives the executable a pseudo-terminal for its standard streams and copies
  // everything written there to ours; the terminal turns each "\n" into "\r\n".
  const auto c = runValix(dir, "", "&1",
                          "script -qec \"'" VALIX_EXE "' --mode 8d long.wav && '" VALIX_EXE
                          "' --mode 3d long.wav\" /dev/null; exit $?;");
  ASSERT_EQ(c.status, 0) << c.out;
  const std::string erase = "\r\033[K";
  struct modeCase {
    std::string label, created;
  };
  const modeCase modes[] = {{"long.wav (8d) : rendu 8D", "Créé : long_8d.wav\r\n"},
                            {"long.wav (3d) : rendu 3D", "Créé : long_3d.wav\r\n"}};
  for (const auto& [name, created] : modes) {
    SCOPED_TRACE(name);
    const std::string label = erase + name;
    // The first drawing knows no pace yet; its elapsed time depends on the machine's load.
    const auto first = c.out.find(label + " 0 % · écoulé ");
    const auto done = c.out.find(label + " 100 % · écoulé ");
    const auto announced = c.out.find(created);
    ASSERT_NE(first, std::string::npos) << c.out;
    ASSERT_NE(done, std::string::npos) << c.out;
    ASSERT_NE(announced, std::string::npos) << c.out;
    EXPECT_LT(first, done);
    EXPECT_TRUE(c.out.substr(first, c.out.find(erase, first + 1) - first).ends_with(" · reste …"))
        << c.out;
    // Intermediate percents between the first and the last drawing.
    bool between = false;
    for (auto at = c.out.find(label, first + 1); at < done; at = c.out.find(label, at + 1)) {
      const int percent = std::stoi(c.out.substr(at + label.size() + 1, 3));
      between = between || (percent > 0 && percent < 100);
    }
    EXPECT_TRUE(between) << c.out;
    // The line is erased right before the announcement, so that it starts on a clean line.
    EXPECT_LT(done, announced);
    EXPECT_EQ(c.out.substr(announced - erase.size(), erase.size()), erase);
  }
  // A remaining time appears once the pace is known.
  EXPECT_NE(c.out.find(" · reste 0:"), std::string::npos) << c.out;
  EXPECT_TRUE(fs::exists(dir / "long_8d.wav"));
}

// In a batch each line goes on with the batch's times: unknown at first, then a remaining time,
// on every drawing of every file.
TEST_F(progressDisplay, batchLineCarriesTheBatchTimes) {
  fs::create_directories(dir / "lot");
  fs::copy_file(dir / "long.wav", dir / "lot" / "a.wav");
  fs::copy_file(dir / "long.wav", dir / "lot" / "b.wav");
  const auto c =
      runValix(dir, "", "&1", "script -qec \"'" VALIX_EXE "' --mode 8d lot\" /dev/null; exit $?;");
  ASSERT_EQ(c.status, 0) << c.out;
  const std::string erase = "\r\033[K";
  std::vector<std::string> drawings;
  for (auto at = c.out.find(erase); at != std::string::npos;) {
    const auto next = c.out.find_first_of("\r", at + erase.size());
    drawings.push_back(c.out.substr(at + erase.size(), next - at - erase.size()));
    at = c.out.find(erase, at + erase.size());
  }
  int first = 0, second = 0;
  bool paced = false;
  for (const std::string& d : drawings) {
    const bool ofFirst = d.starts_with("1/2 lot/a.wav (8d) : ");
    const bool ofSecond = d.starts_with("2/2 lot/b.wav (8d) : ");
    // Not a drawing: the line erased before a result is announced, and the announcement.
    if (!ofFirst && !ofSecond) continue;
    first += ofFirst;
    second += ofSecond;
    const auto part = d.find(" · lot : écoulé ");
    ASSERT_NE(part, std::string::npos) << d;
    paced = paced || d.find(", reste 0:", part) != std::string::npos;
  }
  EXPECT_GT(first, 2);
  EXPECT_GT(second, 2);
  EXPECT_TRUE(drawings.front().ends_with(", reste …")) << drawings.front();
  EXPECT_TRUE(paced) << c.out;
  EXPECT_NE(c.out.find("2 fichiers créés, 0 erreur"), std::string::npos) << c.out;
}

// Without a terminal, standard error stays empty and standard output holds only the messages.
TEST_F(progressDisplay, pipeAndLogSeeNoProgress) {
  const fs::path errors = dir / "errors.txt";
  // Quoted for the shell; appended piece by piece, which GCC 12 does not misread as overlapping.
  std::string target = "'";
  target.append(errors.string()).append("'");
  const auto c = runValix(dir, "long.wav", target);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(
      c.out,
      "Traitement 3d : long.wav\nCréé : long_3d.wav\nTraitement 8d : long.wav\nCréé : long_8d.wav\n"
      "\nAppuyez sur Entrée pour fermer.");
  EXPECT_EQ(fs::file_size(errors), 0u);
}

}  // namespace

}  // namespace valix
