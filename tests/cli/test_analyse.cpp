/*
 * Tests of the console's --analyse command: each test writes WAV fixtures into its own folder,
 * runs the real executable there and checks its output and exit status. The expected JSON record
 * is computed in-process from the same bytes. The text report is checked against that record and
 * against a fixed silent-track report. The recommended settings are fed back to run(), and
 * refusals must give exact messages with status 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/json.h"
#include "audio/writeWAV.h"
#include "cli/run.h"
#include "consoleRun.h"
#include "pipeline/analysisRequest.h"
#include "tests/noise.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

class analyse : public consoleFolder {};

// --json prints the analysis route's own record, byte for byte.
TEST_F(analyse, jsonIsTheRoutesRecord) {
  ASSERT_TRUE(writeWAVFile((dir / "n.wav").string(), 22050, 16, noiseStereo(3 * 22050, 9, 0.4)));
  std::ifstream in(dir / "n.wav", std::ios::binary);
  // Decoding the same bytes the executable will read gives the expected record without depending
  // on the console.
  byteBuffer bytes{std::istreambuf_iterator<char>(in), {}};
  const auto track = decodeForAnalysis(bytes, ".wav");
  ASSERT_TRUE(track);
  // Standard error goes to /dev/null, so out holds only standard output and can be compared byte
  // for byte.
  const console c = runValix(dir, "--analyse n.wav --json", "/dev/null");
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.out, analysisText(*track, false) + "\n");
}

// The text report carries the record's loudness line right after the level, as the page shows it.
TEST_F(analyse, reportHasTheRecordsLoudnessLine) {
  ASSERT_TRUE(writeWAVFile((dir / "n.wav").string(), 44100, 16, noiseStereo(5 * 44100, 3, 0.3)));
  const console record = runValix(dir, "--analyse n.wav --json", "/dev/null");
  ASSERT_EQ(record.status, 0);
  const std::string line = json::parse(record.out)["sonie"]["texte"];
  // Noise has negative loudness, written with either an ASCII hyphen or the Unicode minus sign.
  EXPECT_TRUE(line.starts_with("Sonie : -") || line.starts_with("Sonie : \u2212")) << line;
  const console c = runValix(dir, "--analyse n.wav", "/dev/null");
  ASSERT_EQ(c.status, 0);
  std::istringstream lines(c.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(first.starts_with("Niveau ")) << c.out;
  EXPECT_EQ(second, line);
}

// The report of a silent track, and recommended settings that the console itself accepts.
TEST_F(analyse, reportOfSilenceAndUsableSettings) {
  stereo silence;
  // Two seconds of zeros at 44100 Hz, in both channels.
  for (auto& ch : silence.ch) ch.assign(44100 * 2, 0.0f);
  ASSERT_TRUE(writeWAVFile((dir / "s.wav").string(), 44100, 16, silence));
  const console c = runValix(dir, "--analyse s.wav", "/dev/null");
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(
      c.out.starts_with("Niveau -180,0 dB, dynamique 0,0 dB, graves 0 %, aigus 0 %.\n"
                        "Sonie : trop faible pour être mesurée (sous \u221270 LUFS).\n"
                        "Tempo non détecté.\nAccord non détecté de façon fiable.\n"))
      << c.out;
  int settingLines = 0;
  std::istringstream lines(c.out);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(" conseillés : ");
    if (colon == std::string::npos) continue;
    ++settingLines;
    std::vector<std::string> args;
    // The words after the label are taken as console arguments.
    std::istringstream words(line.substr(colon + 14));
    for (std::string w; words >> w;) args.push_back(w);
    ASSERT_GE(args.size(), 12u) << line;
    // The input path does not exist, so a run that accepts every setting fails only on the file,
    // and its error starts with that path.
    args.push_back("/nonexistent/x.wav");
    const runOutcome o = run(args);
    ASSERT_FALSE(o.done);
    EXPECT_EQ(o.done.error().message.find("/nonexistent/x.wav"), 0u)
        << line << " : " << o.done.error().message;
  }
  // The silent report must offer exactly two lines of recommended settings.
  EXPECT_EQ(settingLines, 2);
}

TEST_F(analyse, refusals) {
  // A 7999 Hz file, which the console must refuse as unsupported.
  ASSERT_TRUE(writeWAVFile((dir / "low.wav").string(), 7999, 16, noiseStereo(8000, 1, 0.1)));
  const std::pair<const char*, const char*> cases[] = {
      {"--analyse low.wav", "Erreur : fichier non pris en charge (130 minutes maximum)\n"},
      {"--analyse low.wav other.wav", "Erreur : --analyse s'emploie sans autre fichier\n"},
  };
  for (const auto& [args, out] : cases) {
    const console c = runValix(dir, args, "/dev/null");
    EXPECT_EQ(c.out, out) << args;
    EXPECT_EQ(c.status, 1) << args;
  }
  const console missing = runValix(dir, "--analyse missing.wav", "/dev/null");
  // Only the prefix is fixed, because the rest of the message comes from the system.
  EXPECT_TRUE(missing.out.starts_with("Erreur : missing.wav: ")) << missing.out;
  EXPECT_EQ(missing.status, 1);
}

}  // namespace

}  // namespace valix
