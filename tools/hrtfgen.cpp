// Derives the embedded HRTF data file from the MIT KEMAR measurements (SOFA, 512 taps at 44.1 kHz).
//
//   hrtfgen <measurements.sofa> <output file>
//
// Steps, all deterministic:
//  1. Left-ear responses of the 710 directions, taken in this system's orientation (azimuth grows
//     towards the right, SOFA's towards the left). Right ears are the left ears of the mirrored
//     directions, which makes the set exactly left-right symmetric.
//  2. Coarse diffuse-field equaliser: a 1024-tap minimum-phase filter that brings the average power
//     of the full-length measurements to the target curve below.
//  3. Onsets on the equalised responses, upsampled 8 times (hence the 1/8-sample grid): first point
//     at 15 % of the peak, never more than 15 samples before the peak, so that every main peak
//     lands in the early taps. Delays are onsets minus the earliest onset.
//  4. 128 taps from 5 samples before each onset.
//  5. Fine equaliser, iterated on the trimmed set itself: a 128-tap minimum-phase correction,
//     truncation, a raised-cosine fade over the last 48 taps and the removal of each response's
//     mean (which gives the gentle low-frequency roll-off that 128 taps can hold).
//  6. One gain for the whole set: the frontal direction gets unit energy in each ear.
// A summary of the measured properties goes to the standard output.
#include <mysofa.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/fft.h"

using namespace valix;

namespace {

using signal = std::vector<double>;
using spectrum = std::vector<std::complex<double>>;

struct ringSpec {
  double elevationDeg;
  int count;
};
// The measured rings, bottom to top.
constexpr ringSpec ringSpecs[] = {{-40, 56}, {-30, 60}, {-20, 72}, {-10, 72}, {0, 72},
                                  {10, 72},  {20, 72},  {30, 60},  {40, 56},  {50, 45},
                                  {60, 36},  {70, 24},  {80, 12},  {90, 1}};

constexpr double rateHz = 44100;
constexpr std::size_t measuredTaps = 512;
constexpr int fileTaps = 128;
constexpr long upFactor = 8;  // onset grid: 1/8 sample
constexpr std::size_t coarseTaps = 1024;  // coarse equaliser length
constexpr std::size_t coarseFftSize = 8192;  // 5.4 Hz bins for the coarse design
constexpr std::size_t fineFftSize = 4096;  // 10.8 Hz bins for the fine design
constexpr double onsetFraction = 0.15;  // of the response's peak magnitude
constexpr long maxPeakLeadSamples = 15;  // onset at most this far before the peak
constexpr long leadInSamples = 5;  // taps kept before the onset
constexpr int fadeTaps = 48;  // raised-cosine fade-out at the end
constexpr int fineIterations = 30;
constexpr double fineStep = 0.7;  // share of the remaining error corrected per pass
constexpr double minGainDb = -30, maxGainDb = 20;  // equaliser limits
constexpr double flatLowHz = 300, flatHighHz = 14000;
constexpr std::size_t frontIndex = 56 + 60 + 72 + 72;  // elevation 0, azimuth 0: after four rings

// Target diffuse-field power in dB relative to the flat band, linear in log-frequency between
// points: flat from 300 Hz to 14 kHz, falling towards both ends of the band.
struct targetPoint {
  double hz, db;
};
constexpr targetPoint targetCurve[] = {{10, -40},     {50, -20},    {100, -10},   {200, -4.5},
                                       {300, -1.0},   {450, 0},     {13500, 0},   {14000, -0.6},
                                       {16000, -5.4}, {18000, -11}, {20000, -22}, {22050, -30}};

double targetDb(double hz) {
  if (hz <= targetCurve[0].hz) return targetCurve[0].db;
  for (std::size_t i = 1; i < std::size(targetCurve); ++i) {
    const targetPoint& a = targetCurve[i - 1];
    const targetPoint& b = targetCurve[i];
    if (hz <= b.hz) return a.db + (b.db - a.db) * std::log(hz / a.hz) / std::log(b.hz / a.hz);
  }
  return std::end(targetCurve)[-1].db;
}

// One plan per transform size, made on first use (the generator runs on one thread). The
// natural-order transforms: the committed data file is their result, bit for bit.
const fftPlan& planFor(std::size_t n) {
  static std::map<std::size_t, fftPlan> plans;
  return plans.try_emplace(n, n).first->second;
}

// |X|² on bins 0 … n/2 of x zero-padded to n points.
signal powerSpectrum(const signal& x, std::size_t n) {
  spectrum a(n);
  std::copy(x.begin(), x.end(), a.begin());
  planFor(n).forward(a);
  signal p(n / 2 + 1);
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
  return p;
}

// The minimum-phase response (first `length` taps) of the gains on bins 0 … n/2, by the real
// cepstrum.
signal minimumPhase(const signal& gain, std::size_t n, std::size_t length) {
  spectrum c(n);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    c[k] = std::log(gain[k]);
    if (k > 0 && k < n / 2) c[n - k] = c[k];
  }
  planFor(n).inverse(c);
  for (std::size_t i = 1; i < n / 2; ++i) c[i] *= 2.0;
  std::fill(c.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1), c.end(), 0.0);
  planFor(n).forward(c);
  for (auto& v : c) v = std::exp(v);
  planFor(n).inverse(c);
  signal h(length);
  for (std::size_t i = 0; i < length; ++i) h[i] = c[i].real();
  return h;
}

// Band-limited interpolation by upFactor (x.size() a power of two, x decayed at both ends).
signal upsample(const signal& x) {
  const std::size_t n = x.size(), u = n * upFactor;
  spectrum a(x.begin(), x.end());
  planFor(n).forward(a);
  spectrum b(u);
  for (std::size_t k = 1; k < n / 2; ++k) {
    b[k] = a[k];
    b[u - k] = a[n - k];
  }
  b[0] = a[0];
  b[n / 2] = b[u - n / 2] = a[n / 2] * 0.5;
  planFor(u).inverse(b);
  signal y(u);
  for (std::size_t i = 0; i < u; ++i) y[i] = b[i].real() * upFactor;
  return y;
}

// Average power over all responses in dB, relative to its mean over the flat band.
signal relativeDb(const std::vector<signal>& set, std::size_t n) {
  signal avg(n / 2 + 1, 0.0);
  for (const signal& h : set) {
    const signal p = powerSpectrum(h, n);
    for (std::size_t k = 0; k < avg.size(); ++k) avg[k] += p[k] / static_cast<double>(set.size());
  }
  double sum = 0;
  int count = 0;
  for (std::size_t k = 0; k < avg.size(); ++k) {
    avg[k] = 10 * std::log10(avg[k] + 1e-20);
    const double hz = static_cast<double>(k) * rateHz / static_cast<double>(n);
    if (hz >= flatLowHz && hz <= flatHighHz) {
      sum += avg[k];
      ++count;
    }
  }
  for (double& v : avg) v -= sum / count;
  return avg;
}

double binHz(std::size_t k, std::size_t n) {
  return static_cast<double>(k) * rateHz / static_cast<double>(n);
}

double energy(const signal& h) {
  double e = 0;
  for (double v : h) e += v * v;
  return e;
}

int peakTap(const signal& h) {
  return static_cast<int>(
      std::max_element(h.begin(), h.end(),
                       [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
      h.begin());
}

// Left-ear measurements of every direction in file order: ring by ring, direction j at azimuth
// j·360/count towards the right, which SOFA (azimuth towards the left) stores at 360 − that.
std::vector<signal> readMeasurements(const char* path, std::string& problem) {
  int err = 0;
  MYSOFA_HRTF* sofa = mysofa_load(path, &err);
  if (!sofa || err != MYSOFA_OK) {
    problem = "cannot read " + std::string(path);
    return {};
  }
  mysofa_tospherical(sofa);
  std::vector<signal> left;
  if (sofa->N != measuredTaps || sofa->R != 2 || sofa->DataSamplingRate.values[0] != rateHz ||
      std::fabs(sofa->ReceiverPosition.values[0] - 90) > 1) {  // receiver 0 at azimuth 90: left
    problem = "expected 512 taps at 44.1 kHz, receiver 0 on the left";
  } else {
    for (const ringSpec& ring : ringSpecs)
      for (int j = 0; j < ring.count; ++j) {
        const double sofaAz = std::fmod(360.0 - j * 360.0 / ring.count, 360.0);
        const float* found = nullptr;
        for (unsigned m = 0; m < sofa->M && !found; ++m) {
          const float* p = sofa->SourcePosition.values + 3 * m;
          const double dAz = std::fabs(std::remainder(p[0] - sofaAz, 360.0));
          if (std::fabs(p[1] - ring.elevationDeg) < 0.01 && (dAz < 0.01 || ring.count == 1))
            found = sofa->DataIR.values + std::size_t{m} * 2 * measuredTaps;
        }
        if (!found) {
          problem = "missing direction at elevation " + std::to_string(ring.elevationDeg);
          left.clear();
          break;
        }
        left.emplace_back(found, found + measuredTaps);
      }
  }
  mysofa_free(sofa);
  return left;
}

// Index of the mirrored direction (same ring, azimuth negated).
std::vector<std::size_t> mirrors() {
  std::vector<std::size_t> m;
  std::size_t first = 0;
  for (const ringSpec& ring : ringSpecs) {
    for (int j = 0; j < ring.count; ++j)
      m.push_back(first + static_cast<std::size_t>((ring.count - j) % ring.count));
    first += static_cast<std::size_t>(ring.count);
  }
  return m;
}

// Gains that move the average power `db` (relative dB on bins 0 … n/2) towards the target.
signal gainsTowardsTarget(const signal& db, std::size_t n, signal& accumulatedDb, double step) {
  signal gain(db.size());
  for (std::size_t k = 0; k < db.size(); ++k) {
    accumulatedDb[k] =
        std::clamp(accumulatedDb[k] + step * (targetDb(binHz(k, n)) - db[k]), minGainDb, maxGainDb);
    gain[k] = std::pow(10.0, accumulatedDb[k] / 20);
  }
  return gain;
}

// Full-length measurements through the coarse equaliser, upsampled.
std::vector<signal> coarseEqualised(const std::vector<signal>& measured) {
  signal accumulated(coarseFftSize / 2 + 1, 0.0);
  const signal eq = minimumPhase(
      gainsTowardsTarget(relativeDb(measured, coarseFftSize), coarseFftSize, accumulated, 1.0),
      coarseFftSize, coarseTaps);
  std::vector<signal> out;
  for (const signal& x : measured) {
    signal y(2 * coarseTaps, 0.0);  // holds the full convolution (512 + 1024 − 1 taps)
    for (std::size_t a = 0; a < x.size(); ++a)
      for (std::size_t b = 0; b < eq.size(); ++b) y[a + b] += x[a] * eq[b];
    out.push_back(upsample(y));
  }
  return out;
}

// Onset of one upsampled response, in grid points.
long onsetPoint(const signal& u) {
  const long peak = peakTap(u);
  const double threshold = onsetFraction * std::fabs(u[static_cast<std::size_t>(peak)]);
  long first = 0;
  while (std::fabs(u[static_cast<std::size_t>(first)]) < threshold) ++first;
  return std::max(first, peak - maxPeakLeadSamples * upFactor);
}

// The fade-out applied to every trimmed response.
signal fadeWindow() {
  signal w(fileTaps, 1.0);
  for (int m = fileTaps - fadeTaps; m < fileTaps; ++m)
    w[m] = 0.5 - 0.5 * std::cos(std::numbers::pi * (fileTaps - m - 0.5) / fadeTaps);
  return w;
}

// One trimmed response through the correction: convolved, truncated, faded, mean removed (the mean
// taken out as a smooth faded bump so that the tail stays quiet).
signal corrected(const signal& h, const signal& correction, const signal& fade) {
  signal y(fileTaps, 0.0);
  for (int a = 0; a < fileTaps; ++a)
    for (int b = 0; a + b < fileTaps; ++b) y[a + b] += h[a] * correction[b];
  double sumY = 0, sumBump = 0;
  signal bump(fileTaps);
  for (int m = 0; m < fileTaps; ++m) {
    const double s = std::sin(std::numbers::pi * (m + 0.5) / fileTaps);
    bump[m] = s * s * fade[m];
    y[m] *= fade[m];
    sumY += y[m];
    sumBump += bump[m];
  }
  for (int m = 0; m < fileTaps; ++m) y[m] -= sumY / sumBump * bump[m];
  return y;
}

void putU32(std::ofstream& f, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  f.write(b, 4);
}

void putF32(std::ofstream& f, double v) {
  putU32(f, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
}

// The left-ear delay (samples) and response of every direction, in file order.
struct leftEars {
  std::vector<double> delay;
  std::vector<signal> h;
};

leftEars derive(const std::vector<signal>& measured) {
  const std::size_t count = measured.size();
  const std::vector<signal> equalised = coarseEqualised(measured);
  std::vector<long> onset(count);
  for (std::size_t i = 0; i < count; ++i) onset[i] = onsetPoint(equalised[i]);
  const long earliest = *std::min_element(onset.begin(), onset.end());

  std::vector<signal> trimmed(count, signal(fileTaps, 0.0));
  for (std::size_t i = 0; i < count; ++i)
    for (long m = 0; m < fileTaps; ++m) {
      const long p = onset[i] + (m - leadInSamples) * upFactor;
      if (p >= 0 && p < static_cast<long>(equalised[i].size())) trimmed[i][m] = equalised[i][p];
    }

  const signal fade = fadeWindow();
  signal accumulated(fineFftSize / 2 + 1, 0.0);
  leftEars ears{std::vector<double>(count), trimmed};
  for (int pass = 0; pass < fineIterations; ++pass) {
    const signal gain =
        gainsTowardsTarget(relativeDb(ears.h, fineFftSize), fineFftSize, accumulated, fineStep);
    const signal correction = minimumPhase(gain, fineFftSize, fileTaps);
    for (std::size_t i = 0; i < count; ++i) ears.h[i] = corrected(trimmed[i], correction, fade);
  }
  const double scale = 1 / std::sqrt(energy(ears.h[frontIndex]));
  for (std::size_t i = 0; i < count; ++i) {
    ears.delay[i] = static_cast<double>(onset[i] - earliest) / upFactor;
    for (double& v : ears.h[i]) v *= scale;
  }
  return ears;
}

bool writeFile(const char* path, const leftEars& ears, const std::vector<std::size_t>& mirror) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  putU32(out, std::size(ringSpecs));
  std::size_t i = 0;
  for (const ringSpec& ring : ringSpecs) {
    putF32(out, ring.elevationDeg);
    putU32(out, static_cast<std::uint32_t>(ring.count));
    for (int j = 0; j < ring.count; ++j, ++i) {
      putF32(out, ears.delay[i]);
      putF32(out, ears.delay[mirror[i]]);
      for (double v : ears.h[i]) putF32(out, v);
      for (double v : ears.h[mirror[i]]) putF32(out, v);
    }
  }
  out.close();
  return static_cast<bool>(out);
}

void printSummary(const leftEars& ears, const std::vector<std::size_t>& mirror) {
  const std::size_t right90 = frontIndex + static_cast<std::size_t>(ringSpecs[4].count / 4);
  const signal df = relativeDb(ears.h, fineFftSize);
  auto dfAt = [&](double hz) {
    return df[static_cast<std::size_t>(std::lround(hz * fineFftSize / rateHz))];
  };
  double flatLow = 1e9, flatHigh = -1e9, tail = 0;
  int firstPeak = fileTaps, lastPeak = 0;
  for (std::size_t k = 0; k < df.size(); ++k)
    if (binHz(k, fineFftSize) >= flatLowHz && binHz(k, fineFftSize) <= flatHighHz) {
      flatLow = std::min(flatLow, df[k]);
      flatHigh = std::max(flatHigh, df[k]);
    }
  for (const signal& h : ears.h) {
    firstPeak = std::min(firstPeak, peakTap(h));
    lastPeak = std::max(lastPeak, peakTap(h));
    for (int m = fileTaps - 8; m < fileTaps; ++m) tail = std::max(tail, std::fabs(h[m]));
  }
  std::printf("delays 0 … %.3f; elevation 0, azimuth 90: left %.3f, right %.3f\n",
              *std::max_element(ears.delay.begin(), ears.delay.end()), ears.delay[right90],
              ears.delay[mirror[right90]]);
  std::printf("energy at azimuth 90: right %.4f, left %.4f\n", energy(ears.h[mirror[right90]]),
              energy(ears.h[right90]));
  std::printf("main peaks at taps %d … %d, last 8 taps below %.5f\n", firstPeak, lastPeak, tail);
  std::printf(
      "diffuse field: %.2f … %.2f dB over 300 Hz-14 kHz; 100 Hz %.2f, 200 Hz %.2f, 16 kHz %.2f, "
      "20 kHz %.2f\n",
      flatLow, flatHigh, dfAt(100), dfAt(200), dfAt(16000), dfAt(20000));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hrtfgen <measurements.sofa> <output file>\n");
    return 2;
  }
  std::string problem;
  const std::vector<signal> measured = readMeasurements(argv[1], problem);
  if (measured.empty()) {
    std::fprintf(stderr, "hrtfgen: %s\n", problem.c_str());
    return 1;
  }
  const std::vector<std::size_t> mirror = mirrors();
  const leftEars ears = derive(measured);
  if (!writeFile(argv[2], ears, mirror)) {
    std::fprintf(stderr, "hrtfgen: cannot write %s\n", argv[2]);
    return 1;
  }
  printSummary(ears, mirror);
  return 0;
}
