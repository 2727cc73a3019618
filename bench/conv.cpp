// Convolves both channels of a track with a 42,336-tap kernel (the length of the default room
// response at 44.1 kHz) and writes the kernel as a stereo WAV for the reference tool; prints
// the seconds spent in the two convolutions.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/writeWAV.h"
#include "bench/benchTrack.h"
#include "dsp/conv.h"

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s in.wav kernel.wav out.wav\n", argv[0]);
    return 2;
  }
  auto track = readTrack(argv[1]);
  constexpr std::size_t taps = 42336;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  stereo kernel;
  for (auto& channel : kernel.ch) {
    channel.resize(taps);
    for (std::size_t i = 0; i < taps; ++i)
      channel[i] = static_cast<float>(
          0.05 * u(rng) * std::exp(-6.0 * static_cast<double>(i) / static_cast<double>(taps)));
    channel[0] = 0.9f;
  }
  if (const auto written = writeWAVFile(argv[2], track.rateHz, 24, kernel); !written) return 1;
  const std::array<std::vector<double>, 2> in{widened(track.x.ch[0]), widened(track.x.ch[1])};
  const std::array<std::vector<double>, 2> h{widened(kernel.ch[0]), widened(kernel.ch[1])};
  const auto start = std::chrono::steady_clock::now();
  std::array<std::vector<double>, 2> wet;
  for (int c = 0; c < 2; ++c) wet[c] = conv(in[c], h[c]);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  stereo y;
  for (int c = 0; c < 2; ++c) {
    for (double& v : wet[c]) v *= 0.25;
    y.ch[c] = narrowed(wet[c]);
  }
  if (const auto written = writeWAVFile(argv[3], track.rateHz, 24, y); !written) return 1;
  std::printf("%.3f\n", spent.count());
  return 0;
}
