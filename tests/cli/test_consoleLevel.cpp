#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "audio/read.h"
#include "audio/writeWAV.h"
#include "consoleRun.h"
#include "pipeline/render.h"
#include "tests/loudnessTools.h"
#include "tests/tagFixtures.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

constexpr int rateHz = 44100;

// The three figures of a "Sonie" line, read back with a point for the comma and "-" for U+2212
// (the comma after "intégrés" becomes a point as well).
std::array<double, 3> figuresOf(const std::string& line) {
  const std::string minus = "\u2212";
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, minus.size(), minus) == 0) {
      text += '-';
      i += minus.size() - 1;
    } else {
      text += line[i] == ',' ? '.' : line[i];
    }
  }
  std::array<double, 3> f{NAN, NAN, NAN};
  const auto at = text.find("Sonie : ");
  if (at != std::string::npos)
    std::sscanf(text.c_str() + at, "Sonie : %lf LUFS intégrés. plage %lf LU. crête vraie %lf dBTP",
                &f[0], &f[1], &f[2]);
  return f;
}

class consoleLevel : public consoleFolder {
 protected:
  void write(const std::string& name, const stereo& x) {
    ASSERT_TRUE(writeWAVFile((dir / name).string(), rateHz, 16, x));
  }
};

}  // namespace

// Without the new options the result is, byte for byte, the render written as before: no tag
// for an untagged input, the 0.89 peak. --sonie adds its line after "Créé" and changes no byte
// of the file; its figures are ffmpeg's within 0.1 (plus the line's rounding of 0.05).
TEST_F(consoleLevel, defaultResultUnchangedAndSonieOnlyReports) {
  const stereo x = pinkNoise(4 * rateHz, -20, 5);
  write("in.wav", x);
  const auto plain = runValix(dir, "--mode 3d -o plain.wav in.wav");
  EXPECT_EQ(plain.out, "Traitement 3d : in.wav\nCréé : plain.wav\n");
  const auto input = read((dir / "in.wav").string());
  ASSERT_TRUE(input);
  const auto rendered = render(rateHz, "3d", input->x, [] {
    opts o = defaultOpts();
    o.room = 0.3;
    return o;
  }());
  ASSERT_TRUE(rendered);
  ASSERT_TRUE(writeWAVFile((dir / "expected.wav").string(), rateHz, 24, *rendered));
  EXPECT_TRUE(bytesOf(dir / "plain.wav") == bytesOf(dir / "expected.wav"));

  const auto sonie = runValix(dir, "--mode 3d --sonie -o sonie.wav in.wav");
  EXPECT_EQ(sonie.status, 0);
  EXPECT_TRUE(sonie.out.starts_with("Traitement 3d : in.wav\nCréé : sonie.wav\nSonie : "))
      << sonie.out;
  EXPECT_TRUE(bytesOf(dir / "sonie.wav") == bytesOf(dir / "plain.wav"));
  const auto figures = figuresOf(sonie.out);
  const auto theirs = measureWithFfmpeg(dir / "sonie.wav");
  ASSERT_TRUE(theirs);
  EXPECT_NEAR(figures[0], theirs->integratedLufs, 0.15);
  EXPECT_NEAR(figures[2], theirs->truePeakDbtp, 0.3);
}

// A reachable target is reached, as ffmpeg measures the written file, the input's tags are kept
// and the level tags added: a gain of -18 - (-16) = -2 dB.
TEST_F(consoleLevel, targetReachedWithTagsAndLevelTags) {
  write("in.wav", pinkNoise(4 * rateHz, -20, 6));
  ASSERT_TRUE(tagFixtures::tagFile(dir / "in.wav", tagFixtures::sampleTags()));
  const auto c = runValix(dir, "--mode 3d --lufs -16 --sonie -o out.wav in.wav");
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("Sonie : \u221216,0 LUFS intégrés"), std::string::npos) << c.out;
  EXPECT_EQ(c.out.find("non atteinte"), std::string::npos) << c.out;
  const auto theirs = measureWithFfmpeg(dir / "out.wav");
  ASSERT_TRUE(theirs);
  EXPECT_NEAR(theirs->integratedLufs, -16, 0.1);
  EXPECT_LT(theirs->truePeakDbtp, -1);

  TagLib::RIFF::WAV::File file((dir / "out.wav").c_str());
  ASSERT_TRUE(file.hasID3v2Tag());
  const TagLib::PropertyMap p = file.ID3v2Tag()->properties();
  EXPECT_EQ(p["TITLE"].toString().to8Bit(true), tagFixtures::sampleTags().title);
  EXPECT_EQ(p["REPLAYGAIN_TRACK_GAIN"].toString().to8Bit(true), "-2.00 dB");
  EXPECT_FALSE(p["REPLAYGAIN_TRACK_PEAK"].isEmpty());
}

// A target beyond the true-peak ceiling stops there, without a limiter: the line says the
// loudness reached and why, and ffmpeg finds the true peak at -1 dBTP (within 0.25 dB: its
// oversampling is not libebur128's) and the loudness printed.
TEST_F(consoleLevel, unreachableTargetStopsAtTheCeiling) {
  stereo x;
  for (auto& channel : x.ch) {
    channel.assign(4 * rateHz, 0.0f);
    for (std::size_t i = rateHz / 4; i < channel.size(); i += rateHz / 2) channel[i] = 0.5f;
  }
  write("clicks.wav", x);
  const auto c = runValix(dir, "--mode 3d --lufs -5 --sonie -o out.wav clicks.wav");
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_NE(c.out.find("(cible \u22125,0 LUFS non atteinte : le gain s'arrête à une crête vraie "
                       "de \u22121,0 dBTP)."),
            std::string::npos)
      << c.out;
  const auto figures = figuresOf(c.out);
  EXPECT_EQ(figures[2], -1.0);
  const auto theirs = measureWithFfmpeg(dir / "out.wav");
  ASSERT_TRUE(theirs);
  EXPECT_NEAR(theirs->truePeakDbtp, -1, 0.25);
  EXPECT_NEAR(theirs->integratedLufs, figures[0], 0.15);
}

// A target out of range is refused before any file is read: the missing file is never named.
TEST_F(consoleLevel, targetOutOfRangeRefusedFirst) {
  const auto c = runValix(dir, "--lufs -40 missing.wav");
  EXPECT_EQ(c.out, "Erreur : --lufs doit être entre -30 et -5\n");
  EXPECT_EQ(c.status, 1);
}

}  // namespace valix
