// Measures the A of a track with `reference` and prints the seconds spent in it, then the
// record as JSON.
#include "analysis/reference.h"
#include "bench/benchTrack.h"

#include <chrono>
#include <cstdio>

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s track.wav\n", argv[0]);
    return 2;
  }
  auto track = readTrack(argv[1]);
  const auto start = std::chrono::steady_clock::now();
  const refResult r = reference(track.rateHz, track.x);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n%s\n", spent.count(), jsonText(toJSON(r)).c_str());
  return 0;
}
