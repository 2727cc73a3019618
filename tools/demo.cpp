// Writes a short synthesised piece (8 s, 44.1 kHz, 16-bit stereo) to render when no music file
// is at hand: a four-chord pad panned across the stereo image, a bass line in the centre and
// a hi-hat on the right, so that both 3D and 8D renderings have something to move.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "audio/writeWAV.h"

using namespace valix;

namespace {

constexpr int rateHz = 44100;
constexpr double seconds = 8;
constexpr double beatSeconds = 0.5;  // 120 BPM

double noteHz(int midi) { return 440 * std::pow(2.0, (midi - 69) / 12.0); }

// Attack-decay envelope of a note that started `age` seconds ago and lasts `length` seconds.
double envelope(double age, double length) {
  if (age < 0 || age > length) return 0;
  return std::min(1.0, age / 0.01) * std::exp(-3 * age / length);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s sortie.wav\n", argv[0]);
    return 2;
  }
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};  // Am F C G
  const int bass[4] = {45, 41, 36, 43};
  const auto frames = static_cast<std::size_t>(seconds * rateHz);
  stereo x;
  x.ch[0].assign(frames, 0.0);
  x.ch[1].assign(frames, 0.0);
  std::mt19937_64 noise(1);
  std::uniform_real_distribution<double> hiss(-1, 1);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    const int bar = static_cast<int>(t / (4 * beatSeconds)) % 4;
    const double barAge = std::fmod(t, 4 * beatSeconds);
    const double beatAge = std::fmod(t, beatSeconds);
    double left = 0, right = 0;
    for (int v = 0; v < 3; ++v) {
      const double hz = noteHz(chords[bar][v]);
      const double tone =
          std::sin(2 * std::numbers::pi * hz * t) + 0.3 * std::sin(4 * std::numbers::pi * hz * t);
      const double pan = v / 2.0;  // lowest voice left, highest right
      const double s = 0.12 * tone * envelope(barAge, 2.2);
      left += s * (1 - pan);
      right += s * pan;
    }
    const double b =
        0.3 * std::sin(2 * std::numbers::pi * noteHz(bass[bar]) * t) * envelope(beatAge, 0.45);
    const double hat =
        0.05 * hiss(noise) * envelope(std::fmod(t + beatSeconds / 2, beatSeconds), 0.05);
    x.ch[0][i] = static_cast<float>(left + b);
    x.ch[1][i] = static_cast<float>(right + b + hat);
  }
  if (const auto written = writeWAVFile(argv[1], rateHz, 16, x); !written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
