// Times a measured set from a SOFA file: reading and converting it (fastest of five), then
// renders of the track in both modes through the embedded set and through the loaded one, taken
// in turns (fastest of three each), and prints the ratios and how much the output level moved.
//
//   bench_hrtfSet track.wav set.sofa
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "bench/benchTrack.h"
#include "pipeline/opts.h"
#include "pipeline/render.h"
#include "spatial/sofaSet.h"

using namespace valix;

namespace {

using clock_ = std::chrono::steady_clock;

double seconds(const std::function<void()>& work) {
  const auto start = clock_::now();
  work();
  return std::chrono::duration<double>(clock_::now() - start).count();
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
  double load = 1e9;
  for (int i = 0; i < 5; ++i)
    load = std::min(load, seconds([&] {
                      auto got = loadSOFAFile(argv[2]);
                      if (!got) {
                        std::fprintf(stderr, "%s\n", got.error().message.c_str());
                        std::exit(1);
                      }
                      set = *got;
                    }));
  std::printf("%-44s %8.3f s  (%s)\n", "reading and converting the set", load,
              hrtfLabel(set.get()).c_str());

  for (const char* mode : {"3d", "8d"}) {
    opts embedded = defaultOpts();
    embedded.room = mode[0] == '3' ? 0.3 : 0.18;
    opts chosen = embedded;
    chosen.hrtf = set;
    double best[2] = {1e9, 1e9}, level[2] = {0, 0};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 2; ++k)
        best[k] = std::min(best[k], seconds([&] {
                             auto y = render(track.rateHz, mode, track.x, k ? chosen : embedded);
                             if (!y) {
                               std::fprintf(stderr, "%s\n", y.error().message.c_str());
                               std::exit(1);
                             }
                             level[k] = rmsDb(*y);
                           }));
    std::printf("%s %-41s %8.3f s\n", mode, "render, embedded set", best[0]);
    std::printf("%s %-41s %8.3f s\n", mode, "render, loaded set", best[1]);
    std::printf("%s %-41s %8.3f  (target ≤ 1.05)\n", mode, "loaded / embedded", best[1] / best[0]);
    std::printf("%s %-41s %+8.2f dB (target within ±1)\n", mode, "output level, loaded − embedded",
                level[1] - level[0]);
  }
  return 0;
}
