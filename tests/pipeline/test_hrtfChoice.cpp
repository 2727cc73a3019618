// Renders through a measured set that the user chose instead of the embedded one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "audio/read.h"
#include "audio/writeWAV.h"
#include "pipeline/render.h"
#include "spatial/sofaSet.h"
#include "tests/noise.h"
#include "tests/spatial/sofaFiles.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

constexpr int rateHz = 44100;

// The project's demonstration piece (8 s: a pad panned across the image, a bass line, a hi-hat),
// written by its generator.
stereo demoPiece() {
  const fs::path generator = fs::path(VALIX_EXE).parent_path() / "tools" / "valix_demo";
  const fs::path out = sofaFolder() / "demo.wav";
  EXPECT_EQ(std::system((generator.string() + " " + out.string()).c_str()), 0) << generator;
  auto piece = read(out.string());
  EXPECT_TRUE(piece && piece->rateHz == rateHz);
  return piece ? piece->x : stereo{};
}

double rmsDb(const stereo& x) {
  double e = 0;
  for (const auto& ch : x.ch)
    for (double v : ch) e += v * v;
  return 10 * std::log10(e / static_cast<double>(2 * x.frames()));
}

// Energy of a − b over the energy of a, in dB; the renders must have the same length.
double differenceDb(const stereo& a, const stereo& b) {
  double e = 0, n = 0;
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < a.frames(); ++i) {
      e += (a.ch[c][i] - b.ch[c][i]) * (a.ch[c][i] - b.ch[c][i]);
      n += a.ch[c][i] * a.ch[c][i];
    }
  return 10 * std::log10(e / n + 1e-300);
}

stereo rendered(const std::string& mode, const stereo& x, const opts& o,
                const speakerFiles& irs = {}) {
  opts copy = o;
  copy.room = mode == "3d" ? 0.3 : 0.18;
  auto y = render(rateHz, mode, x, copy, irs);
  EXPECT_TRUE(y) << y.error().message;
  return y ? *y : stereo{};
}

}  // namespace

// Debian's KEMAR file gives the embedded set to the data file's float rounding (the set's test):
// renders through either are the same to far below anything audible.
TEST(hrtfChoice, debiansKemarFileRendersAsTheEmbeddedSet) {
  if (!fs::exists(kemarSOFA)) GTEST_SKIP() << "MIT KEMAR measurements absent: " << kemarSOFA;
  const auto set = loadSOFAFile(kemarSOFA.string());
  ASSERT_TRUE(set) << set.error().message;
  opts chosen = defaultOpts();
  chosen.hrtf = *set;
  const stereo x = noiseStereo(rateHz, 5, 0.5);
  for (const char* mode : {"3d", "8d"}) {
    const stereo a = rendered(mode, x, defaultOpts());
    const stereo b = rendered(mode, x, chosen);
    ASSERT_EQ(a.frames(), b.frames()) << mode;
    EXPECT_LT(differenceDb(a, b), -100) << mode;
  }
}

// Another head, another grid, another rate: on music, each mode's level moves by less than 1 dB,
// since every set is equalised to one diffuse field and scaled to unit frontal energy, and both
// modes match their input's energy before the peak is set. What is left is the renders' crest
// factors: a head whose responses are nearly single clicks (this sphere) keeps transients
// sharper than the KEMAR's, and its render, set to the same peak, comes out a little quieter
// (plucked notes whose harmonics all start in phase lose about 1.6 dB in 3D).
TEST(hrtfChoice, anotherHeadKeepsTheLevelOfMusicWithinOneDecibel) {
  SKIP_WITHOUT_H5PY();
  const fs::path file = sofaFolder() / "sphere.sofa";
  ASSERT_TRUE(makeSOFA(file));
  const auto set = loadSOFAFile(file.string());
  ASSERT_TRUE(set) << set.error().message;
  opts chosen = defaultOpts();
  chosen.hrtf = *set;
  const stereo music = demoPiece();
  for (const char* mode : {"3d", "8d"}) {
    const stereo a = rendered(mode, music, defaultOpts());
    const stereo b = rendered(mode, music, chosen);
    EXPECT_NEAR(rmsDb(b), rmsDb(a), 1.0) << mode;
    // And it is another head: the renders differ clearly.
    ASSERT_EQ(a.frames(), b.frames()) << mode;
    EXPECT_GT(differenceDb(a, b), -20) << mode;
  }
}

// Loudspeaker responses from files replace the room and its HRTF in 3D; the simple head model
// replaces every set's responses. Neither render changes with the chosen set.
TEST(hrtfChoice, setsChangeNothingWhereTheyAreNotHeard) {
  if (!fs::exists(kemarSOFA)) GTEST_SKIP() << "MIT KEMAR measurements absent: " << kemarSOFA;
  const auto set = loadSOFAFile(kemarSOFA.string());
  ASSERT_TRUE(set) << set.error().message;
  const fs::path dir = sofaFolder();
  stereo g, d;
  g.ch = {narrowed(noise(300, 1, 0.5)), narrowed(noise(300, 2, 0.2))};
  d.ch = {narrowed(noise(300, 3, 0.2)), narrowed(noise(300, 4, 0.5))};
  ASSERT_TRUE(writeWAVFile((dir / "g.wav").string(), rateHz, 24, g));
  ASSERT_TRUE(writeWAVFile((dir / "d.wav").string(), rateHz, 24, d));
  const speakerFiles files{(dir / "g.wav").string(), (dir / "d.wav").string()};
  opts simple = defaultOpts();
  simple.noHRTF = true;
  const struct {
    const char* name;
    opts o;
    speakerFiles irs;
    const char* mode;
  } cases[] = {{"files, 3d", defaultOpts(), files, "3d"},
               {"simple, 3d", simple, {}, "3d"},
               {"simple, 8d", simple, {}, "8d"}};
  const stereo x = noiseStereo(rateHz / 2, 9, 0.5);
  for (const auto& c : cases) {
    opts chosen = c.o;
    chosen.hrtf = *set;
    const stereo a = rendered(c.mode, x, c.o, c.irs);
    const stereo b = rendered(c.mode, x, chosen, c.irs);
    EXPECT_TRUE(a.ch == b.ch) << c.name;
  }
}

}  // namespace valix
