#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "audio/read.h"
#include "audio/writeWAV.h"
#include "consoleRun.h"
#include "pipeline/renderRequest.h"
#include "pipeline/upload.h"
#include "pipeline/windowRender.h"
#include "tests/noise.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

// The page's query for the console's defaults: the same numbers in the page's units.
std::map<std::string, std::string> defaultQuery(const std::string& mode) {
  return {{"dosage", "0.8"},   {"retard", "10"},     {"salle", mode == "3d" ? "0.3" : "0.18"},
          {"tour", "12"},      {"sens", "1"},        {"graves", "120"},
          {"dose8", "0.85"},   {"angle", "60"},      {"hauteur", "10"},
          {"distance", "2.5"}, {"piece", "0.4"},     {"ecart", "50"},
          {"elevation", "40"}, {"contraste", "0.6"}, {"trajet", "sphere"},
          {"mode", mode},      {"ext", "wav"}};
}

struct sameCase {
  const char* args;                               // console options besides the file
  std::string mode;                               // "3d" or "8d"
  std::map<std::string, std::string> query;       // the page's keys that differ from defaults
  const char* output;                             // the file the console writes
};

// Both roads, given the same settings, write the same file byte for byte: every console option
// lands on the window's setting with the same unit. The window side is the render handler's
// own chain (query, decoded upload, render, write).
TEST(sameBytes, consoleAndWindowWriteTheSameFile) {
  const fs::path dir = fs::temp_directory_path() / ("valix-same-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Two seconds of a chord over quiet noise: something to move, tune and measure.
  constexpr int rateHz = 44100;
  stereo x = noiseStereo(2 * rateHz, 7, 0.05);
  for (int c = 0; c < 2; ++c) {
    for (std::size_t i = 0; i < x.ch[c].size(); ++i) {
      const double t = static_cast<double>(i) / rateHz;
      x.ch[c][i] += static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) +
                                       0.2 * std::sin(2 * std::numbers::pi * 440 * t));
    }
  }
  ASSERT_TRUE(writeWAVFile((dir / "in.wav").string(), rateHz, 16, x));

  const sameCase cases[] = {
      {"--mode 3d", "3d", {}, "in_3d.wav"},
      {"--mode 8d --trajet huit --tour 8 --sens -1 --ecart 90 --elevation 20 --contraste 0.3 "
       "--graves 200 --dose8 0.5 --salle 0.4",
       "8d",
       {{"trajet", "huit"},
        {"tour", "8"},
        {"sens", "-1"},
        {"ecart", "90"},
        {"elevation", "20"},
        {"contraste", "0.3"},
        {"graves", "200"},
        {"dose8", "0.5"},
        {"salle", "0.4"}},
       "in_8d.wav"},
      {"--mode 3d --distance 4 --ouverture 100 --hauteur -10 --piece 0.7 --dosage 0.6 --retard 20 "
       "--hrtf-off --graves-db 3 --aigus-db -2",
       "3d",
       {{"distance", "4"},
        {"angle", "100"},
        {"hauteur", "-10"},
        {"piece", "0.7"},
        {"dosage", "0.6"},
        {"retard", "20"},
        {"hrtf", "0"},
        {"eqg", "3"},
        {"eqa", "-2"}},
       "in_3d.wav"},
      {"--mode 8d --trajet cercle --frequence 48000 --bits 16 --format flac --ratio 0.98 "
       "--battements 216,10,0.05 --fond 432,0.02",
       "8d",
       {{"trajet", "cercle"},
        {"rate", "48000"},
        {"bits", "16"},
        {"flac", "1"},
        {"ratio", "0.98"},
        {"bin", "1"},
        {"porteuse", "216"},
        {"battement", "10"},
        {"niveau", "0.05"},
        {"ton", "1"},
        {"tonf", "432"},
        {"tonn", "0.02"}},
       "in_8d.flac"},
      // 432 Hz from an A of 440: the page sends the ratio it works out, 432 / 440.
      {"--mode 3d --accord 432 --la-origine 440 --frequence 96000",
       "3d",
       {{"ratio", "0.9818181818181818"}, {"rate", "96000"}},
       "in_3d.wav"},
      {"--mode 8d --duree 30 --trajet vertical",
       "8d",
       {{"duree", "30"}, {"trajet", "vertical"}},
       "in_8d.wav"},
  };
  for (const sameCase& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / c.output);
    const console run = runValix(dir, std::string(c.args) + " in.wav", "/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_EQ(run.out, "Traitement " + c.mode + " : in.wav\nCréé : " + c.output + "\n");

    auto query = defaultQuery(c.mode);
    for (const auto& [key, value] : c.query) query[key] = value;
    auto request = parseRenderRequest([&query](const std::string& key) {
      const auto found = query.find(key);
      return found == query.end() ? std::string() : found->second;
    });
    ASSERT_TRUE(request) << request.error().message;
    std::ifstream in(dir / "in.wav", std::ios::binary);
    byteBuffer upload{std::istreambuf_iterator<char>(in), {}};
    auto input = openUpload(std::move(upload), ".wav");
    ASSERT_TRUE(input);
    auto rendered = renderTrack(*request, std::move(*input));
    ASSERT_TRUE(rendered) << rendered.error().message;
    const fs::path window = dir / ("window" + fs::path(c.output).extension().string());
    ASSERT_TRUE(writeRendered(*request, *rendered, window.string()));

    const std::string consoleBytes = bytesOf(dir / c.output);
    EXPECT_GT(consoleBytes.size(), 1000u);
    EXPECT_TRUE(consoleBytes == bytesOf(window)) << c.output << " differs from the window's";
  }
  fs::remove_all(dir);
}

// MP3 follows the page's export: 44.1 kHz for a source at another rate than 44.1 or 48 kHz,
// 48 kHz at most; the format comes from --format or from the extension of -o.
TEST(sameBytes, mp3TakesTheExportRates) {
  const fs::path dir = fs::temp_directory_path() / ("valix-mp3out-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const stereo x = noiseStereo(22050, 3, 0.3);
  ASSERT_TRUE(writeWAVFile((dir / "in.wav").string(), 22050, 16, x));
  struct row {
    const char* args;
    const char* output;
    int rateHz;
  } rows[] = {
      {"--mode 3d --format mp3 --debit 192", "in_3d.mp3", 44100},
      {"--mode 8d -o out.MP3 --frequence 96000", "out.MP3", 48000},
      {"--mode 8d -o kept.mp3 --frequence 48000 --debit 128", "kept.mp3", 48000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args);
    const console run = runValix(dir, std::string(r.args) + " in.wav", "/dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto back = read((dir / r.output).string());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->rateHz, r.rateHz);
    // One second of source, at the new rate, give or take the renderer's tail.
    EXPECT_GE(back->x.frames(), static_cast<std::size_t>(r.rateHz));
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace valix
