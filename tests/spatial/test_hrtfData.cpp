// Properties of the committed HRTF data file, its embedding, and its reproducibility.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "spatial/loadHRTF.h"

namespace valix {

// The embedded copy of the HRTF file, declared with C linkage; its size is a separate symbol.
extern "C" const unsigned char valixHrtfData[];
extern "C" const unsigned long valixHrtfData_size;

namespace {

const std::string dataPath = VALIX_SOURCE_DIR "/data/hrtf.bin";
constexpr const char* sofaPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
// 4 bytes of ring count, 8 per ring (elevation and count) over 14 rings, and 1032 per direction
// (two delays plus 2 × 128 float taps) over 710 directions: 4 + 112 + 732720 = 732836.
constexpr std::size_t fileBytes = 732836;
constexpr int fileTaps = 128;

std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A reader of the format written independently of the loader, to check the loader against.
struct fileReader {
  const std::vector<unsigned char>& b;
  std::size_t at = 0;
  // Little-endian; the top byte is widened to 32 bits before the shift by 24, so it never shifts
  // into the sign bit of a promoted int.
  std::uint32_t u32() {
    const std::uint32_t v =
        b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
    at += 4;
    return v;
  }
  // The float's bits are taken as stored, with no conversion.
  float f32() { return std::bit_cast<float>(u32()); }
};

const hrtfSet& fileSet() {
  // Loaded once and shared by every test that reads the set.
  static const hrtfSet set = loadHRTF(44100);
  return set;
}

double energy(const std::vector<double>& h) {
  double e = 0;
  for (double v : h) e += v * v;
  return e;
}

TEST(hrtfData, embeddedBytesAreTheCommittedFile) {
  const auto bytes = readBytes(dataPath);
  ASSERT_EQ(bytes.size(), fileBytes);
  ASSERT_EQ(valixHrtfData_size, fileBytes);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), valixHrtfData));
}

TEST(hrtfData, ringsAndTheLoadedSetAtTheFileRate) {
  const auto bytes = readBytes(dataPath);
  ASSERT_EQ(bytes.size(), fileBytes);
  const int elevations[] = {-40, -30, -20, -10, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  const std::size_t counts[] = {56, 60, 72, 72, 72, 72, 72, 60, 56, 45, 36, 24, 12, 1};
  const hrtfSet& set = fileSet();
  EXPECT_EQ(set.fs, 44100);
  EXPECT_EQ(set.taps, fileTaps);
  fileReader r{bytes};
  // The file starts with the number of rings.
  ASSERT_EQ(r.u32(), 14u);
  ASSERT_EQ(set.el.size(), 14u);
  for (std::size_t ring = 0; ring < 14; ++ring) {
    EXPECT_EQ(r.f32(), elevations[ring]);
    EXPECT_EQ(set.el[ring], elevations[ring]);
    ASSERT_EQ(r.u32(), counts[ring]);
    ASSERT_EQ(set.rings[ring].size(), counts[ring]);
    for (const dirIR& d : set.rings[ring]) {
      // Each direction stores its two delays, then the left taps, then the right taps.
      for (int k = 0; k < 2; ++k) EXPECT_EQ(d.delay[k], r.f32());
      for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(d.h[k].size(), std::size_t{fileTaps});
        for (double v : d.h[k]) ASSERT_EQ(v, r.f32());
      }
    }
  }
  // The reader ends exactly at the file's last byte, so nothing trails the rings.
  EXPECT_EQ(r.at, fileBytes);
}

TEST(hrtfData, delaysOnTheEighthSampleGridWithinRange) {
  double latest = 0, earliest = 1e9;
  for (const auto& ring : fileSet().rings)
    for (const dirIR& d : ring)
      for (double delay : d.delay) {
        // Every delay is a whole number of eighth samples.
        EXPECT_EQ(delay * 8, std::round(delay * 8)) << delay;
        latest = std::max(latest, delay);
        earliest = std::min(earliest, delay);
      }
  EXPECT_EQ(earliest, 0.0);
  EXPECT_LE(latest, 31.25);
}

TEST(hrtfData, exactlyLeftRightSymmetric) {
  for (const auto& ring : fileSet().rings) {
    const std::size_t n = ring.size();
    for (std::size_t j = 0; j < n; ++j) {
      const dirIR& a = ring[j];
      // The mirror index: j = 0 maps to itself, and on a 72-direction ring j = 18 (azimuth 90)
      // maps to 54 (azimuth 270).
      const dirIR& b = ring[(n - j) % n];
      EXPECT_EQ(a.delay[0], b.delay[1]);
      // One ear's response equals the other ear's at the mirrored direction, bit for bit.
      EXPECT_EQ(a.h[0], b.h[1]);
    }
  }
}

TEST(hrtfData, levelsAndDelaysOfFrontAndSide) {
  const auto& ring0 = fileSet().rings[4];  // elevation 0, 72 directions
  // Float storage of 128 taps: the sum of squares is exact to a few parts in 10⁷.
  EXPECT_NEAR(energy(ring0[0].h[0]), 1.0, 1e-5);
  EXPECT_NEAR(energy(ring0[0].h[1]), 1.0, 1e-5);
  const dirIR& right = ring0[18];  // azimuth 90
  // The listed figures are approximate: 5 % on the near ear's level, 10 % on the far ear's much
  // smaller one, two grid steps (1/4 sample) on the delays.
  EXPECT_NEAR(energy(right.h[1]), 3.05, 0.05 * 3.05);
  EXPECT_NEAR(energy(right.h[0]), 0.098, 0.1 * 0.098);
  EXPECT_NEAR(right.delay[1], 0.625, 0.25);
  EXPECT_NEAR(right.delay[0], 30.75, 0.25);
}

TEST(hrtfData, mainPeakEarlyAndTailQuiet) {
  for (const auto& ring : fileSet().rings)
    for (const dirIR& d : ring)
      for (const auto& h : d.h) {
        // Strict comparison, so ties keep the earliest tap.
        std::size_t peak = 0;
        for (std::size_t m = 1; m < h.size(); ++m)
          if (std::fabs(h[m]) > std::fabs(h[peak])) peak = m;
        EXPECT_GE(peak, 7u);
        EXPECT_LE(peak, 21u);
        // The last eight taps must stay below 0.003.
        for (std::size_t m = h.size() - 8; m < h.size(); ++m) EXPECT_LT(std::fabs(h[m]), 0.003);
      }
}

// Average power over every direction and ear at hz, by a direct sum (no FFT involved).
double diffusePower(double hz) {
  std::vector<std::complex<double>> w(fileTaps);
  // w[m] = e^(−i·2π·hz·m/44100), so the sum below is the response's transform at that single
  // frequency.
  for (int m = 0; m < fileTaps; ++m) w[m] = std::polar(1.0, -2 * std::numbers::pi * hz * m / 44100);
  double sum = 0;
  int count = 0;
  for (const auto& ring : fileSet().rings)
    for (const dirIR& d : ring)
      for (const auto& h : d.h) {
        std::complex<double> acc = 0;
        for (int m = 0; m < fileTaps; ++m) acc += h[m] * w[m];
        // std::norm gives |acc|², the power at hz.
        sum += std::norm(acc);
        ++count;
      }
  return sum / count;
}

TEST(hrtfData, diffuseFieldEqualised) {
  // Level of the flat band: mean dB over 1/24-octave steps from 300 Hz to 14 kHz.
  std::vector<double> bandDb;
  // Steps of 2^(1/24) from 300 Hz give 134 frequencies, the last near 13975 Hz; the 1.0001 margin
  // keeps a step landing on 14 kHz despite rounding.
  for (double hz = 300; hz <= 14000 * 1.0001; hz *= std::pow(2.0, 1.0 / 24))
    bandDb.push_back(10 * std::log10(diffusePower(hz)));
  double mean = 0;
  for (double v : bandDb) mean += v;
  mean /= static_cast<double>(bandDb.size());
  const auto [lo, hi] = std::minmax_element(bandDb.begin(), bandDb.end());
  // The flat band stays within 2 dB from its lowest to its highest step.
  EXPECT_LE(*hi - *lo, 2.0);
  // The listed roll-off points are approximate: 1 dB either way.
  const struct {
    double hz, db;
  } points[] = {{100, -10}, {200, -4.5}, {16000, -5.4}, {20000, -22}};
  for (const auto& p : points)
    EXPECT_NEAR(10 * std::log10(diffusePower(p.hz)) - mean, p.db, 1.0) << p.hz << " Hz";
}

TEST(hrtfData, generatorReproducesTheCommittedFile) {
  if (!std::filesystem::exists(sofaPath))
    GTEST_SKIP() << "MIT KEMAR measurements absent: " << sofaPath;
  const std::filesystem::path generator =
      std::filesystem::path(VALIX_EXE).parent_path() / "tools" / "hrtfgen";
  ASSERT_TRUE(std::filesystem::exists(generator))
      << "build the hrtfgen target first: " << generator;
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("hrtfgen_" + std::to_string(::getpid()) + ".bin");
  const std::string command =
      generator.string() + " " + sofaPath + " " + out.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto made = readBytes(out.string());
  // The output file is removed before the comparisons.
  std::filesystem::remove(out);
  EXPECT_EQ(made.size(), fileBytes);
  EXPECT_TRUE(made == readBytes(dataPath)) << "the generator no longer gives the committed file";
}

}  // namespace

}  // namespace valix
