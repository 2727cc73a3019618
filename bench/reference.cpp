// Measures the A of a track with `reference` and prints the seconds spent in it, then the
// record as JSON.
#include "analysis/reference.h"

#include <chrono>
#include <cstdio>

#include "audio/read.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s track.wav\n", argv[0]);
    return 2;
  }
  const auto track = read(argv[1]);
  if (!track) {
    std::fprintf(stderr, "%s\n", track.error().message.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const refResult r = reference(track->rateHz, track->x);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n%s\n", spent.count(), jsonText(toJSON(r)).c_str());
  return 0;
}
