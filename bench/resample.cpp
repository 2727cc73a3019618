// Reads a track, converts it to 48 kHz and writes it as 16-bit WAV, like `sox in -r 48000 out`;
// prints the seconds spent in the conversion alone.
#include <chrono>
#include <cstdio>

#include "audio/writeWAV.h"
#include "bench/benchTrack.h"
#include "dsp/resample.h"

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s in.wav out.wav\n", argv[0]);
    return 2;
  }
  auto track = readTrack(argv[1]);
  constexpr int toHz = 48000;
  std::array<std::vector<double>, 2> wide{widened(track.x.ch[0]), widened(track.x.ch[1])};
  const auto start = std::chrono::steady_clock::now();
  for (auto& channel : wide) channel = resample(std::move(channel), track.rateHz, toHz);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  for (int c = 0; c < 2; ++c) track.x.ch[c] = narrowed(wide[c]);
  const auto written = writeWAVFile(argv[2], toHz, 16, track.x);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("%.3f\n", spent.count());
  return 0;
}
