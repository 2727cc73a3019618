// Derives the embedded HRTF data file from the MIT KEMAR measurements (SOFA, 512 taps at 44.1 kHz).
//
//   hrtfgen <measurements.sofa> <output file>
//
// The derivation is the one every measured set goes through (deriveSet), with the left ears
// only: right ears are the left ears of the mirrored directions, which makes the set exactly
// left-right symmetric. Every direction of the rings must be measured: the committed file holds
// no interpolated direction. A summary of the measured properties goes to the standard output.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "dsp/fft.h"
#include "dsp/workers.h"
#include "spatial/deriveSet.h"
#include "spatial/diffuseField.h"
#include "spatial/sofaFile.h"
#include "spatial/storedGrid.h"

using namespace valix;

namespace {

constexpr std::size_t summarySize = 4096;  // 10.8 Hz bins for the diffuse-field summary

// Writes v as four bytes, least significant first, so the file is little-endian whatever the host
// byte order is.
void putU32(std::ofstream& f, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  f.write(b, 4);
}

// Narrows to single precision and stores the float's bit pattern through putU32, so every value in
// the file takes four bytes.
void putF32(std::ofstream& f, double v) {
  putU32(f, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
}

// The layout is the ring count, then for each ring its elevation and direction count, then for
// each direction its two delays followed by every tap of each ear in order. Tap counts are not
// stored, so a reader must already know each response's length. The stream's failure state is
// sticky, so a failed open, write or close all make the result false.
bool writeFile(const char* path, const hrtfSet& set) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  putU32(out, static_cast<std::uint32_t>(set.rings.size()));
  for (std::size_t r = 0; r < set.rings.size(); ++r) {
    putF32(out, set.el[r]);
    putU32(out, static_cast<std::uint32_t>(set.rings[r].size()));
    for (const dirIR& d : set.rings[r]) {
      putF32(out, d.delay[0]);
      putF32(out, d.delay[1]);
      for (const auto& h : d.h)
        for (double v : h) putF32(out, v);
    }
  }
  out.close();
  return static_cast<bool>(out);
}

double energy(const std::vector<double>& h) {
  double e = 0;
  for (double v : h) e += v * v;
  return e;
}

// std::max_element returns the first greatest element, so on equal magnitudes the earliest tap
// wins.
std::size_t peakTap(const std::vector<double>& h) {
  return static_cast<std::size_t>(
      std::max_element(h.begin(), h.end(),
                       [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
      h.begin());
}

void printSummary(const hrtfSet& set) {
  // This is the quarter-way direction of ring 4, which the printout labels elevation 0, azimuth
  // 90. It needs at least five rings and a non-empty ring 4.
  const dirIR& right90 = set.rings[4][set.rings[4].size() / 4];
  std::vector<double> lags(storedTaps, 0.0);
  double maxDelay = 0, tail = 0;
  std::size_t firstPeak = storedTaps, lastPeak = 0, responses = 0;
  for (const auto& ring : set.rings)
    for (const dirIR& d : ring)
      for (std::size_t k = 0; k < 2; ++k) {
        const std::vector<double>& h = d.h[k];
        maxDelay = std::max(maxDelay, d.delay[k]);
        firstPeak = std::min(firstPeak, peakTap(h));
        lastPeak = std::max(lastPeak, peakTap(h));
        // Largest magnitude among the final eight taps. This needs storedTaps of at least 8.
        for (std::size_t m = storedTaps - 8; m < storedTaps; ++m)
          tail = std::max(tail, std::fabs(h[m]));
        // Adds this response's autocorrelation at every lag, which costs storedTaps squared steps
        // per response. Both ears of every direction go into the same sums.
        for (std::size_t l = 0; l < storedTaps; ++l)
          for (std::size_t i = 0; i + l < storedTaps; ++i) lags[l] += h[i] * h[i + l];
        ++responses;
      }
  // Dividing by the number of responses turns the sums into the mean autocorrelation, which is the
  // input for the diffuse-field curve.
  for (double& v : lags) v /= static_cast<double>(responses);
  const std::vector<double> df = relativeDb(powerOfLags(lags, fftPlan(summarySize)), summarySize);
  auto dfAt = [&](double hz) {
    // Rounds to the nearest bin. For example, if storedRateHz is 44100, then 16000 Hz gives 16000
    // * 4096 / 44100 = 1486.08, which is bin 1486.
    return df[static_cast<std::size_t>(std::lround(hz * summarySize / storedRateHz))];
  };
  // The sentinels are replaced by the first bin inside 300 Hz to 14 kHz, so the two values give
  // the spread of the curve over that band.
  double flatLow = 1e9, flatHigh = -1e9;
  for (std::size_t k = 0; k < df.size(); ++k)
    if (binHz(k, summarySize) >= 300 && binHz(k, summarySize) <= 14000) {
      flatLow = std::min(flatLow, df[k]);
      flatHigh = std::max(flatHigh, df[k]);
    }
  std::printf("delays 0 … %.3f; elevation 0, azimuth 90: left %.3f, right %.3f\n", maxDelay,
              right90.delay[0], right90.delay[1]);
  std::printf("energy at azimuth 90: right %.4f, left %.4f\n", energy(right90.h[1]),
              energy(right90.h[0]));
  std::printf("main peaks at taps %zu … %zu, last 8 taps below %.5f\n", firstPeak, lastPeak, tail);
  std::printf(
      "diffuse field: %.2f … %.2f dB over 300 Hz-14 kHz; 100 Hz %.2f, 200 Hz %.2f, 16 kHz %.2f, "
      "20 kHz %.2f\n",
      flatLow, flatHigh, dfAt(100), dfAt(200), dfAt(16000), dfAt(20000));
}

}  // namespace

int main(int argc, char** argv) {
  // The exit status is 2 for a usage error and 1 for any later failure.
  if (argc != 3) {
    std::fprintf(stderr, "usage: hrtfgen <measurements.sofa> <output file>\n");
    return 2;
  }
  const auto measured = readSOFAFile(argv[1]);
  if (!measured) {
    std::fprintf(stderr, "hrtfgen: %s\n", measured.error().message.c_str());
    return 1;
  }
  const auto derived = deriveSet(*measured, true, processorCount());
  if (!derived) {
    std::fprintf(stderr, "hrtfgen: %s\n", derived.error().message.c_str());
    return 1;
  }
  // The check runs before writeFile opens the output, so a set with unmeasured directions never
  // creates or truncates the output file.
  if (derived->interpolated > 0) {
    std::fprintf(stderr, "hrtfgen: %zu directions of the rings are not measured\n",
                 derived->interpolated);
    return 1;
  }
  if (!writeFile(argv[2], derived->set)) {
    std::fprintf(stderr, "hrtfgen: cannot write %s\n", argv[2]);
    return 1;
  }
  // The summary is printed only once the file has been written successfully.
  printSummary(derived->set);
  return 0;
}
