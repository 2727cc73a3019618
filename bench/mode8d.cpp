// Renders a track in 8D as the console does (read, render with the console's defaults, write a
// 24-bit WAV) and prints the seconds spent in the rendering alone.
#include <chrono>
#include <cstdio>

#include "audio/writeWAV.h"
#include "bench/benchTrack.h"
#include "pipeline/render.h"
#include "spatial/opts.h"

using namespace valix;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s in.wav out.wav\n", argv[0]);
    return 2;
  }
  auto track = readTrack(argv[1]);
  opts o = defaultOpts();
  // The console's default amount of room for 8D.
  o.room = 0.18;
  const auto start = std::chrono::steady_clock::now();
  auto y = render(track.rateHz, "8d", track.x, o);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  if (!y) {
    std::fprintf(stderr, "%s\n", y.error().message.c_str());
    return 1;
  }
  if (const auto written = writeWAVFile(argv[2], track.rateHz, 24, *y); !written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  std::printf("%.3f\n", spent.count());
  return 0;
}
