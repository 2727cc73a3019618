#include <FLAC/format.h>
#include <ebur128.h>
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <mysofa.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/scan.h"
#include "cli/usage.h"
#include "consoleRun.h"

namespace valix {

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The informative options end the scan where they stand: what comes after them is not read,
// nothing is rendered and no prompt waits; but as the value of another option, or after an
// option that fails, they change nothing.
TEST(usage, informativeOptionsPrintTheirTextAndExitZero) {
  const struct {
    const char* args;
    std::string out;
    int status;
  } cases[] = {
      {"--help", usageText(), 0},
      {"-h", usageText(), 0},
      {"--version", versionText(), 0},
      {"missing.wav --help", usageText(), 0},
      {"--version --volume 3", versionText(), 0},
      {"--volume 3 --help", "Erreur : option inconnue ou sans valeur : --volume\n", 1},
      {"--dosage --help x.wav", "Erreur : nombre invalide pour --dosage\n", 1},
      {"--mode --version x.wav", "Erreur : --mode doit valoir 3d ou 8d\n", 1},
      {"--aide", "Erreur : option inconnue ou sans valeur : --aide\n", 1},
  };
  for (const auto& c : cases) {
    // Standard error dropped: the texts must come on standard output.
    const auto got = runValix(std::filesystem::temp_directory_path(), c.args, "/dev/null");
    EXPECT_EQ(got.out, c.out) << c.args;
    EXPECT_EQ(got.status, c.status) << c.args;
  }
}

TEST(usage, helpNamesEveryOptionWithinEightyColumns) {
  const std::string text = usageText();
  for (const char* option :
       {"--mode", "-o ", "--ir-g", "--ir-d", "--hrtf", "--dosage", "--retard", "--salle", "--tour",
        "--lufs", "--sonie", "--help", "--version", "VALIX_BROWSER"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  // Every option the scan reads, as a word of its own in the help.
  for (std::string_view name : optionNames()) {
    EXPECT_NE(text.find("  " + std::string(name) + " "), std::string::npos) << name;
  }
  for (const auto& line : linesOf(text)) {
    // Columns, not bytes: the text is UTF-8 and French.
    std::size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
}

TEST(usage, versionNamesValixAndTheLinkedLibraries) {
  const auto lines = linesOf(versionText());
  ASSERT_EQ(lines.size(), 9u) << versionText();
  EXPECT_EQ(lines[0], "Valix 1.0");
  const std::regex versionLine(
      R"((libFLAC|mpg123|cpp-httplib|nlohmann::json|LAME|TagLib|libebur128|libmysofa) \d+\.\d+(\.\d+)?)");
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], versionLine)) << lines[i];
  // The libraries that report their version at run time are named with that version.
  EXPECT_EQ(lines[1], std::string("libFLAC ") + FLAC__VERSION_STRING);
  EXPECT_EQ(lines[5], std::string("LAME ") + get_lame_version());
  int major = 0, minor = 0, patch = 0;
  ebur128_get_version(&major, &minor, &patch);
  EXPECT_EQ(lines[7], "libebur128 " + std::to_string(major) + "." + std::to_string(minor) + "." +
                          std::to_string(patch));
  mysofa_getversion(&major, &minor, &patch);
  EXPECT_EQ(lines[8], "libmysofa " + std::to_string(major) + "." + std::to_string(minor) + "." +
                          std::to_string(patch));
}

}  // namespace valix
