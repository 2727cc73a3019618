// Convolves each channel of a track with its own 42,336-tap kernel (the length of the default
// room response at 44.1 kHz) through the 3D engine's convolution, and writes the kernels as a
// stereo WAV for the reference tool; prints the seconds spent in the convolutions.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/writeWAV.h"
#include "bench/benchTrack.h"
#include "dsp/conv2.h"
#include "dsp/workers.h"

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
  // Each channel through its own kernel, as the 3D engine convolves (the two cross paths hold a
  // single zero).
  const std::array<std::vector<double>, 2> h{widened(kernel.ch[0]), widened(kernel.ch[1])};
  const std::vector<double> none{0.0};
  stereo y;
  for (auto& channel : y.ch) channel.resize(track.x.frames() + taps - 1);
  const auto start = std::chrono::steady_clock::now();
  conv2x2(track.x.ch[0], track.x.ch[1], {h[0], none, none, h[1]}, y.ch[0], y.ch[1],
          processorCount());
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  for (auto& channel : y.ch)
    for (float& v : channel) v *= 0.25f;
  if (const auto written = writeWAVFile(argv[3], track.rateHz, 24, y); !written) return 1;
  std::printf("%.3f\n", spent.count());
  return 0;
}
