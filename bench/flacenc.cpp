// Times the FLAC encoder alone on a decoded track: bench_flacenc IN.wav OUT.flac [BITS]
// Prints the decoding and the encoding times separately so that the encoding compares fairly
// with a whole run of the reference encoder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/writeFLAC.h"
#include "bench/benchTrack.h"

using namespace valix;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_flacenc IN.wav OUT.flac [BITS]\n");
    return 2;
  }
  const int bits = argc > 3 ? std::atoi(argv[3]) : 24;
  auto start = std::chrono::steady_clock::now();
  auto track = readTrack(argv[1]);
  std::printf("read     %.3f s  (%zu frames at %d Hz)\n", secondsSince(start), track.x.frames(),
              track.rateHz);
  start = std::chrono::steady_clock::now();
  if (auto written = writeFLACFile(argv[2], track.rateHz, bits, track.x); !written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("encode   %.3f s\n", secondsSince(start));
  return 0;
}
