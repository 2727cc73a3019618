// SOFA files from outside: what the reader takes, and the damaged files it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sofaFiles.h"
#include "spatial/sofaFile.h"
#include "spatial/sofaRead.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& p, const std::vector<unsigned char>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

constexpr const char* refused = "jeu HRTF illisible : ";

// A small well-formed set: 13 directions, 128 taps at 48 kHz.
const fs::path& smallSet() {
  static const fs::path p = [] {
    const fs::path out = sofaFolder() / "small.sofa";
    makeSOFA(out, "--taps 128 --az-step 90 --el-step 45");
    return out;
  }();
  return p;
}

}  // namespace

TEST(readSOFA, takesTheMeasurementsInThisSystemsConvention) {
  SKIP_WITHOUT_H5PY();
  const auto m = readSOFAFile(smallSet().string());
  ASSERT_TRUE(m) << m.error().message;
  // Rings at −45, 0 and 45 with four directions each, then the zenith; SOFA's azimuth 90 (to the
  // left) is this system's 270. libmysofa hands every value over as a float: 1e-6 of a degree or a
  // metre.
  ASSERT_EQ(m->directions(), 13u);
  EXPECT_EQ(m->rateHz, 48000);
  EXPECT_EQ(m->taps, 128u);
  EXPECT_NEAR(m->azimuthDeg[1], 270, 1e-6);
  EXPECT_NEAR(m->elevationDeg[1], -45, 1e-6);
  EXPECT_NEAR(m->azimuthDeg[7], 90, 1e-6);
  EXPECT_NEAR(m->elevationDeg[12], 90, 1e-6);
  EXPECT_NEAR(m->distanceM[0], 1.2, 1e-6);
  // Direction 5 (ear level, on the left): the left ear (first) hears it louder.
  auto energy = [&](std::size_t d, std::size_t k) {
    double e = 0;
    for (std::size_t t = 0; t < m->taps; ++t)
      e += m->ir[(2 * d + k) * m->taps + t] * m->ir[(2 * d + k) * m->taps + t];
    return e;
  };
  EXPECT_GT(energy(5, 0), 4 * energy(5, 1));
}

// Each damaged file gets its own reason, after the common start, and never a crash.
TEST(readSOFA, refusesDamagedFilesWithTheirReason) {
  SKIP_WITHOUT_H5PY();
  const fs::path dir = sofaFolder() / "damaged";
  ASSERT_TRUE(makeSOFA(dir, "--taps 32 --az-step 90 --el-step 45 --every-damage"));
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"convention", "convention SOFA autre que SimpleFreeFieldHRIR"},
      {"datatype", "les données ne sont pas des réponses impulsionnelles (FIR)"},
      {"one-receiver", "il faut 2 récepteurs (les deux oreilles), le fichier en a 1"},
      {"three-receivers", "il faut 2 récepteurs (les deux oreilles), le fichier en a 3"},
      {"nan", "réponses non finies (NaN ou infini)"},
      {"inf", "réponses non finies (NaN ou infini)"},
      {"no-direction", "aucune direction mesurée"},
      {"more-directions-than-data", "taille des réponses incohérente avec les dimensions"},
      {"absurd-taps", "réponses trop longues (1073741824 échantillons, au plus 16384)"},
      {"absurd-directions", "trop de directions (1073741824, au plus 65536)"},
      {"rate", "fréquence d'échantillonnage non prise en charge : 1000 Hz"},
      {"position-nan", "positions des sources non finies"},
      {"origin", "source placée au centre de la tête"},
      {"negative-delay", "retards non valides"},
      {"float32", "réponses absentes ou pas en nombres de 64 bits"},
      {"no-ir", "fichier SOFA abîmé ou tronqué"},
  };
  for (const auto& c : cases) {
    const auto got = readSOFAFile((dir / (std::string(c.file) + ".sofa")).string());
    ASSERT_FALSE(got) << c.file;
    EXPECT_EQ(got.error().message, refused + c.reason) << c.file;
  }
}

TEST(readSOFA, refusesWhatIsNotAWholeSOFAFile) {
  SKIP_WITHOUT_H5PY();
  const auto good = bytesOf(smallSet());
  ASSERT_GT(good.size(), 1000u);
  auto flipped = good;
  flipped[8] = 9;  // a superblock version that does not exist
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    std::string reason;
  } cases[] = {
      {"empty", {}, "ce n'est pas un fichier SOFA (HDF5)"},
      {"text",
       {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
       "ce n'est pas un fichier SOFA (HDF5)"},
      {"signature alone", std::vector<unsigned char>(good.begin(), good.begin() + 8),
       "fichier tronqué"},
      {"first half", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2),
       "fichier tronqué"},
      {"last byte missing", std::vector<unsigned char>(good.begin(), good.end() - 1),
       "fichier tronqué"},
      {"unknown version", flipped, "fichier SOFA abîmé ou tronqué"},
  };
  for (const auto& c : cases) {
    const auto got = readSOFA(c.bytes);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message, refused + c.reason) << c.name;
    const fs::path p = sofaFolder() / "bytes.sofa";
    writeBytes(p, c.bytes);
    const auto apart = readSOFAFile(p.string());
    ASSERT_FALSE(apart) << c.name;
    EXPECT_EQ(apart.error().message, refused + c.reason) << c.name;
  }
}

// The file's size is checked before a byte is read: a sparse file past the limit costs nothing.
TEST(readSOFA, refusesFilesItCannotOrMustNotRead) {
  const fs::path big = sofaFolder() / "big.sofa";
  { std::ofstream(big, std::ios::binary).put('x'); }
  fs::resize_file(big, maxSOFABytes + 1);
  const fs::path missing = sofaFolder() / "missing.sofa";
  const struct {
    fs::path path;
    std::string message;
  } cases[] = {
      {big, std::string(refused) + "fichier de plus de 64 Mo"},
      {missing, std::string(refused) + missing.string() + ": No such file or directory"},
      {sofaFolder(), std::string(refused) + sofaFolder().string() + ": pas un fichier ordinaire"},
  };
  for (const auto& c : cases) {
    const auto got = readSOFAFile(c.path.string());
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().message, c.message);
  }
  fs::remove(big);
}

// What a child process sends back is checked again, as readSOFA checks what libmysofa gives.
TEST(readSOFA, measurementsThatBreakAPromiseAreRefused) {
  measuredSet good;
  good.rateHz = 48000;
  good.taps = 4;
  good.azimuthDeg = {0, 90};
  good.elevationDeg = {0, -30};
  good.distanceM = {1, 1};
  good.ir.assign(16, 0.5f);
  good.delaySamples = {0, 0, 3, 0};
  ASSERT_TRUE(checkMeasured(good, "taille"));
  const struct {
    const char* name;
    void (*spoil)(measuredSet&);
    std::string reason;
  } cases[] = {
      {"no direction", [](measuredSet& m) { m.azimuthDeg.clear(); }, "taille"},
      {"short responses", [](measuredSet& m) { m.ir.pop_back(); }, "taille"},
      {"missing delay", [](measuredSet& m) { m.delaySamples.pop_back(); }, "taille"},
      {"no taps", [](measuredSet& m) { m.taps = 0; }, "taille"},
      {"rate", [](measuredSet& m) { m.rateHz = 1000; }, "taille"},
      {"infinite response", [](measuredSet& m) { m.ir[5] = INFINITY; },
       "réponses non finies (NaN ou infini)"},
      {"azimuth 360", [](measuredSet& m) { m.azimuthDeg[1] = 360; },
       "positions des sources non finies"},
      {"elevation", [](measuredSet& m) { m.elevationDeg[0] = 91; },
       "positions des sources non finies"},
      {"distance", [](measuredSet& m) { m.distanceM[0] = INFINITY; },
       "positions des sources non finies"},
      {"negative delay", [](measuredSet& m) { m.delaySamples[1] = -1; }, "retards non valides"},
      {"delay not a number",
       [](measuredSet& m) { m.delaySamples[2] = std::numeric_limits<double>::quiet_NaN(); },
       "retards non valides"},
  };
  for (const auto& c : cases) {
    measuredSet m = good;
    c.spoil(m);
    const auto checked = checkMeasured(m, "taille");
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error().message, refused + c.reason) << c.name;
  }
}

// Debian's libmysofa dies on this KEMAR file with four bits flipped (a read far past its buffer):
// read apart, that ends a child process, not this one.
TEST(readSOFA, aFileThatCrashesTheLibraryEndsOnlyTheChild) {
  if (!fs::exists(kemarSOFA)) GTEST_SKIP() << "MIT KEMAR measurements absent: " << kemarSOFA;
  auto bytes = bytesOf(kemarSOFA);
  // The flips of the 78th draw of a search that fed the reader files damaged at random.
  std::mt19937 draw(1);
  for (int t = 0; t < 77 * 8; ++t) draw();
  for (int k = 0; k < 4; ++k) {
    const unsigned bit = draw() % 8;
    bytes[draw() % bytes.size()] ^= static_cast<unsigned char>(1u << bit);
  }
  const auto got = readSOFAApart(bytes);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message.starts_with(refused)) << got.error().message;
}

}  // namespace valix
