// Reads a track, converts it to 48 kHz and writes it as 16-bit WAV, like `sox in -r 48000 out`;
// prints the seconds spent in the conversion alone.
#include <chrono>
#include <cstdio>

#include "audio/writeWAV.h"
#include "bench/benchTrack.h"
#include "dsp/resample.h"
#include "dsp/workers.h"

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s in.wav out.wav\n", argv[0]);
    return 2;
  }
  auto track = readTrack(argv[1]);
  constexpr int toHz = 48000;
  // As the renders convert a track: its 32-bit channels read and written as they are.
  const auto start = std::chrono::steady_clock::now();
  const resampler convert(track.rateHz, toHz);
  for (auto& channel : track.x.ch) channel = convert(channel, processorCount());
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  const auto written = writeWAVFile(argv[2], toHz, 16, track.x);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("%.3f\n", spent.count());
  return 0;
}
