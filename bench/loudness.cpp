// Times the loudness measurement alone on a track: bench_loudness IN.wav
// Prints the wall and processor seconds of measureLoudness (the fastest of five runs, each
// figure apart, so that a machine busy with other work disturbs them less) and the figures it
// found, so that the cost of measuring compares with a whole render of the same track.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "analysis/loudness.h"
#include "bench/benchTrack.h"

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s IN.wav\n", argv[0]);
    return 2;
  }
  const auto track = readTrack(argv[1]);
  double wall = 1e9, cpu = 1e9;
  result<loudness> measured;
  for (int run = 0; run < 5; ++run) {
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    measured = measureLoudness(track.rateHz, track.x);
    wall = std::min(
        wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu = std::min(cpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    if (!measured) {
      std::fprintf(stderr, "%s\n", measured.error().message.c_str());
      return 1;
    }
  }
  std::printf("measure  %.3f s wall, %.3f s processor\n", wall, cpu);
  std::printf("figures  %.3f LUFS, %.3f LU, %.3f dBTP\n", measured->integratedLufs,
              measured->rangeLu, measured->truePeakDbtp);
  return 0;
}
