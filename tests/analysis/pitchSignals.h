#pragma once
// Test signals for the pitch and tone measurements: sustained notes with harmonics, in a chosen
// tuning, with a little seeded noise, made in code.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "audio/stereo.h"

namespace valix {

namespace pitchSignals {

// One sine from one time to another, seconds.
struct partial {
  double hz;
  double amp;
  double fromSec;
  double toSec;
};

// Frequency of note q (semitones from A) in a tuning whose A is aHz, equal temperament.
inline double noteHz(int q, double aHz) { return aHz * std::exp2(q / 12.0); }

// Notes played one after the other, each for noteSec, cycling through `notes` from startSec to
// endSec; every note has harmonics 1-4 at amplitudes 0.2, 0.1, 0.06, 0.04.
inline void addMelody(std::vector<partial>& out, const std::vector<int>& notes, double aHz,
                      double startSec, double endSec, double noteSec) {
  static constexpr double kHarmonicAmp[] = {0.2, 0.1, 0.06, 0.04};
  std::size_t i = 0;
  for (double t = startSec; t < endSec; t += noteSec, ++i) {
    const double f = noteHz(notes[i % notes.size()], aHz);
    for (int h = 0; h < 4; ++h)
      out.push_back({f * (h + 1), kHarmonicAmp[h], t, std::min(t + noteSec, endSec)});
  }
}

// A track of the given partials plus seeded Gaussian noise of RMS noiseAmp (Box-Muller, so the
// same seed gives the same samples everywhere); both channels hold the same signal.
inline stereo makeTrack(int rateHz, double seconds, const std::vector<partial>& parts,
                        double noiseAmp = 0, std::uint64_t seed = 1) {
  const auto n = static_cast<std::size_t>(seconds * rateHz);
  std::vector<double> x(n, 0.0);
  for (const partial& p : parts) {
    const auto from = static_cast<std::size_t>(p.fromSec * rateHz);
    const auto to = std::min(n, static_cast<std::size_t>(p.toSec * rateHz));
    const double step = 2 * std::numbers::pi * p.hz / rateHz;
    const std::complex<double> turn = std::polar(1.0, step);
    // A rotating phasor, restarted exactly every block so that rounding cannot build up:
    // twenty times faster than one sine per sample, equal to it within 1e-12.
    constexpr std::size_t kBlock = 4096;
    for (std::size_t begin = from; begin < to; begin += kBlock) {
      std::complex<double> z = std::polar(p.amp, step * static_cast<double>(begin));
      for (std::size_t i = begin; i < std::min(to, begin + kBlock); ++i) {
        x[i] += z.imag();
        z *= turn;
      }
    }
  }
  if (noiseAmp > 0) {
    std::mt19937_64 gen(seed);
    const double scale = 1.0 / 18446744073709551616.0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      const double u1 = (static_cast<double>(gen()) + 1) * scale;
      const double u2 = static_cast<double>(gen()) * scale;
      const double r = std::sqrt(-2 * std::log(u1)) * noiseAmp;
      x[i] += r * std::cos(2 * std::numbers::pi * u2);
      x[i + 1] += r * std::sin(2 * std::numbers::pi * u2);
    }
  }
  stereo s;
  s.ch[0] = narrowed(x);
  s.ch[1] = s.ch[0];
  return s;
}

}  // namespace pitchSignals

}  // namespace valix
