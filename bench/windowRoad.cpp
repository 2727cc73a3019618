// Times the window road against the console road for one track and mode: renderTrack then
// writeRendered, as the console asks (no checks) and as the page asks (its A, activity bytes,
// loudness), each run `runs` times in turn. Prints the wall and processor seconds of each step,
// the fastest run of each road, and the window's fastest over the console's. Processor time
// is printed too because a machine shared with other work stretches wall time unevenly.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/read.h"
#include "bench/benchTrack.h"
#include "pipeline/renderRequest.h"
#include "pipeline/windowRender.h"

using namespace valix;

namespace {

double processorSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

struct clocks {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = processorSeconds();
  double wallSince() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  }
  double cpuSince() const { return processorSeconds() - cpu; }
};

struct timing {
  double wall = 0;
  double cpu = 0;
};

timing runOnce(const char* label, const renderRequest& request, const char* path,
               const std::string& out) {
  auto input = openTrack(path);
  if (!input) {
    std::fprintf(stderr, "%s\n", input.error().message.c_str());
    std::exit(1);
  }
  const clocks start;
  auto rendered = renderTrack(request, std::move(*input));
  if (!rendered) {
    std::fprintf(stderr, "%s\n", rendered.error().message.c_str());
    std::exit(1);
  }
  const clocks written;
  auto bytes = writeRendered(request, *rendered, out);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
    std::exit(1);
  }
  const timing total{start.wallSince(), start.cpuSince()};
  // A digest of the activity bytes, so that a faster way of finding them shows the same ones.
  std::uint64_t digest = 1469598103934665603ull;
  for (const std::uint8_t b : *bytes) digest = (digest ^ b) * 1099511628211ull;
  // The checks' other answers, all digits, so that a faster way of finding them shows the same.
  if (request.checks)
    std::printf("activity digest %016llx, A %.17g Hz (grade %g), %.17g LUFS\n",
                static_cast<unsigned long long>(digest), rendered->check.La, rendered->check.LaConf,
                rendered->level.measured.integratedLufs);
  std::printf("%-8s render %6.2f s wall %6.2f s cpu   write+checks %6.2f s wall %6.2f s cpu\n",
              label, total.wall - written.wallSince(), total.cpu - written.cpuSince(),
              written.wallSince(), written.cpuSince());
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s track.wav 3d|8d out.wav runs\n", argv[0]);
    return 2;
  }
  renderRequest console;
  console.mode = argv[2];
  console.checks = false;
  renderRequest window = console;
  window.checks = true;
  window.loudness = true;
  const int runs = std::atoi(argv[4]);
  timing bestConsole{1e9, 1e9}, bestWindow{1e9, 1e9};
  for (int r = 0; r < runs; ++r) {
    const timing c = runOnce("console", console, argv[1], argv[3]);
    const timing w = runOnce("window", window, argv[1], argv[3]);
    if (c.wall < bestConsole.wall) bestConsole = c;
    if (w.wall < bestWindow.wall) bestWindow = w;
  }
  std::printf("fastest: console %.2f s wall %.2f s cpu, window %.2f s wall %.2f s cpu\n",
              bestConsole.wall, bestConsole.cpu, bestWindow.wall, bestWindow.cpu);
  std::printf("window / console: %.2f wall, %.2f cpu\n", bestWindow.wall / bestConsole.wall,
              bestWindow.cpu / bestConsole.cpu);
  return 0;
}
