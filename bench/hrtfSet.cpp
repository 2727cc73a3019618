// Times a measured set from a SOFA file: reading and converting it (fastest of five), then
// renders of the track in both modes through the embedded set and through the loaded one, taken
// in turns (fastest of three each), and prints the ratios and how much the output level moved.
// Beside each wall time, the processor time of all threads and child processes (the reading's
// child included), which a busy machine disturbs less.
//
//   bench_hrtfSet track.wav set.sofa
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "bench/benchTrack.h"
#include "dsp/workers.h"
#include "pipeline/render.h"
#include "spatial/deriveSet.h"
#include "spatial/opts.h"
#include "spatial/sofaFile.h"
#include "spatial/sofaSet.h"

using namespace valix;

namespace {

using clock_ = std::chrono::steady_clock;

struct timing {
  double wall = 1e9, processor = 1e9;
};

double processorSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    for (const timeval& t : {u.ru_utime, u.ru_stime})
      total += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  }
  return total;
}

// Runs work and keeps the fastest wall time and the smallest processor time in best.
void timed(timing& best, const std::function<void()>& work) {
  const double cpu = processorSeconds();
  const auto start = clock_::now();
  work();
  best.wall = std::min(best.wall, std::chrono::duration<double>(clock_::now() - start).count());
  best.processor = std::min(best.processor, processorSeconds() - cpu);
}

double rmsDb(const stereo& x) {
  double e = 0;
  for (const auto& ch : x.ch)
    for (double v : ch) e += v * v;
  return 10 * std::log10(e / static_cast<double>(2 * x.frames()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s track.wav set.sofa\n", argv[0]);
    return 2;
  }
  const decoded track = readTrack(argv[1]);
  std::shared_ptr<const sofaSet> set;
  timing load;
  for (int i = 0; i < 5; ++i)
    timed(load, [&] {
      auto got = loadSOFAFile(argv[2]);
      if (!got) {
        std::fprintf(stderr, "%s\n", got.error().message.c_str());
        std::exit(1);
      }
      set = *got;
    });
  std::printf("%s\n%-44s %8.3f s  processor %.3f s (target ≤ 0.2 s)\n",
              hrtfLabel(set.get()).c_str(), "reading and converting the set", load.wall,
              load.processor);
  // The same two steps apart, to see where the time goes: libmysofa's parse in the child with
  // the measurements' way back through the pipe, then the conversion onto the renderer's rings.
  timing read, derive;
  for (int i = 0; i < 5; ++i) {
    result<measuredSet> measured = fail("");
    timed(read, [&] { measured = readSOFAFile(argv[2]); });
    timed(derive, [&] { (void)deriveSet(*measured, false, processorCount()); });
  }
  std::printf("  %-42s %8.3f s  processor %.3f s\n", "of which reading (child process)", read.wall,
              read.processor);
  std::printf("  %-42s %8.3f s  processor %.3f s\n", "of which converting", derive.wall,
              derive.processor);

  for (const char* mode : {"3d", "8d"}) {
    opts embedded = defaultOpts();
    embedded.room = mode[0] == '3' ? 0.3 : 0.18;
    opts chosen = embedded;
    chosen.hrtf = set;
    timing best[2];
    double level[2] = {0, 0};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 2; ++k)
        timed(best[k], [&] {
          auto y = render(track.rateHz, mode, track.x, k ? chosen : embedded);
          if (!y) {
            std::fprintf(stderr, "%s\n", y.error().message.c_str());
            std::exit(1);
          }
          level[k] = rmsDb(*y);
        });
    for (int k = 0; k < 2; ++k)
      std::printf("%s %-41s %8.3f s  processor %.3f s\n", mode,
                  k ? "render, loaded set" : "render, embedded set", best[k].wall,
                  best[k].processor);
    std::printf("%s %-41s %8.3f  processor %.3f (target ≤ 1.05)\n", mode, "loaded / embedded",
                best[1].wall / best[0].wall, best[1].processor / best[0].processor);
    std::printf("%s %-41s %+8.2f dB (target within ±1)\n", mode, "output level, loaded − embedded",
                level[1] - level[0]);
  }
  return 0;
}
