// Writes the benchmark track: 300 s of deterministic music-like stereo at 44.1 kHz (a chord
// of decaying partials re-struck every half second, pink-ish noise, different on each side).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

#include "audio/writeWAV.h"

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s track.wav bits\n", argv[0]);
    return 2;
  }
  constexpr int rateHz = 44100;
  // 300 × 44100 gives 13,230,000 frames per channel.
  constexpr std::size_t frames = 300 * rateHz;
  const double partialsHz[] = {110, 220, 277.18, 329.63, 440, 659.26, 880, 1318.5, 2637};
  // The fixed seed makes the noise, and so the whole file, identical on every run.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(-1, 1);
  stereo x;
  x.ch[0].resize(frames);
  x.ch[1].resize(frames);
  double smoothL = 0, smoothR = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    // The chord's age restarts each half second: at t = 1.2 s it is 0.2 s, so the envelope exp(-4
    // × 0.2) is about 0.45.
    const double age = std::fmod(t, 0.5);
    double tone = 0;
    for (double hz : partialsHz)
      tone += std::sin(2 * std::numbers::pi * hz * t) / std::sqrt(hz / 110);
    tone *= 0.08 * std::exp(-4 * age);
    // Each sample keeps 95% of the last one, which leans the noise toward low frequencies. Left
    // and right take separate draws from the one generator, so the sides differ.
    smoothL = 0.95 * smoothL + 0.05 * u(rng);
    smoothR = 0.95 * smoothR + 0.05 * u(rng);
    x.ch[0][i] = static_cast<float>(tone + 0.3 * smoothL);
    x.ch[1][i] = static_cast<float>(0.8 * tone + 0.3 * smoothR);
  }
  // The bit depth is whatever atoi makes of the second argument.
  const auto written = writeWAVFile(argv[1], rateHz, std::atoi(argv[2]), x);
  if (!written) std::fprintf(stderr, "%s\n", written.error().message.c_str());
  return written ? 0 : 1;
}
