/*
 * Checks that rendering, resampling, FLAC encoding and a progress counter driven from several
 * workers report progress in well-formed phases. A recorder stores every report in arrival order
 * and flags any call that starts while another is still inside it. checkedPhases then walks that
 * record, tests each phase's fractions and returns the phase names so each case can compare them
 * with the ones it expects and also require a minimum report count.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/writeFLAC.h"
#include "dsp/progress.h"
#include "dsp/resample.h"
#include "dsp/workers.h"
#include "pipeline/render.h"
#include "tests/noise.h"

namespace valix {

namespace {

// Every report in arrival order; the lock only guards the test's own record, the counter
// promises one reporter at a time and the check below sees any overlap.
class recorder final : public progress {
 public:
  struct entry {
    std::string phase;
    double fraction;
  };
  std::vector<entry> seen;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  void report(std::string_view phase, double fraction) override {
    // The increment returns the new count, so a second concurrent caller sees 2; the flag is never
    // cleared, so one overlap anywhere fails the test.
    if (++inside > 1) overlapped = true;
    {
      std::lock_guard hold(lock_);
      seen.push_back({std::string(phase), fraction});
    }
    --inside;
  }

  // The phases in the order they began, each of them checked: it starts at 0, never falls,
  // stays within [0, 1] and ends at exactly 1 before the next one begins.
  std::vector<std::string> checkedPhases() const {
    std::vector<std::string> phases;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // A phase begins whenever the name changes, so a name that comes back after another phase is
      // listed twice and fails the comparison with the expected list.
      const bool first = i == 0 || seen[i - 1].phase != seen[i].phase;
      if (first) {
        EXPECT_EQ(seen[i].fraction, 0) << seen[i].phase;
        if (i > 0) {
          EXPECT_EQ(seen[i - 1].fraction, 1) << seen[i - 1].phase;
        }
        phases.push_back(seen[i].phase);
      } else {
        EXPECT_GE(seen[i].fraction, seen[i - 1].fraction) << seen[i].phase << " at report " << i;
      }
      EXPECT_LE(seen[i].fraction, 1) << seen[i].phase;
    }
    // An empty record passes every check and returns no phases.
    if (!seen.empty()) {
      EXPECT_EQ(seen.back().fraction, 1) << seen.back().phase;
    }
    return phases;
  }

 private:
  std::mutex lock_;
};

stereo track(double seconds, int rateHz) {
  return noiseStereo(static_cast<std::size_t>(seconds * rateHz), 7, 0.3);
}

TEST(progress, enginesReportRisingFractionsToOnePerPhase) {
  constexpr int rateHz = 16000;
  const stereo x = track(20, rateHz);
  // The process id keeps concurrent test runs from sharing one output file; the file is removed
  // after all cases.
  const std::string flacPath = (std::filesystem::temp_directory_path() /
                                ("valix-progress-" + std::to_string(::getpid()) + ".flac"))
                                   .string();
  struct engineCase {
    const char* name;
    std::function<void(progress*)> run;
    std::vector<std::string> phases;
    std::size_t fewestReports;  // a real count of steps, not a jump from 0 to 1
  };
  opts roomy = defaultOpts();
  roomy.room = 0.5;
  const std::vector<engineCase> cases{
      {"8d with a room",
       [&](progress* p) { ASSERT_TRUE(render(rateHz, "8d", x, roomy, {}, p)); },
       {"rendu 8D", "réverbération"},
       10},
      {"3d",
       [&](progress* p) { ASSERT_TRUE(render(rateHz, "3d", x, defaultOpts(), {}, p)); },
       {"rendu 3D"},
       4},
      {"resampler",
       [&](progress* p) {
         // The resampled samples are discarded; only the reports it makes matter here.
         resample(widened(x.ch[0]), rateHz, 44100, 3, {p, "rééchantillonnage"});
       },
       {"rééchantillonnage"},
       5},
      {"FLAC encoder",
       [&](progress* p) { ASSERT_TRUE(writeFLACFile(flacPath, rateHz, 16, x, {}, p)); },
       {"encodage FLAC"},
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder r;
    c.run(&r);
    EXPECT_EQ(r.checkedPhases(), c.phases);
    EXPECT_GE(r.seen.size(), c.fewestReports);
    EXPECT_FALSE(r.overlapped);
  }
  std::filesystem::remove(flacPath);
}

TEST(progress, counterReportsFromManyWorkersOneAtATime) {
  constexpr std::size_t steps = 5000;
  recorder r;
  progressCounter counted({&r, "essai"}, steps);
  // Each of the 5000 steps advances the counter once, from whichever of the 4 workers takes it;
  // checkedPhases requires the last report to be exactly 1.
  shareWork(steps, 4, [&](std::size_t, unsigned) { counted.advance(); });
  counted.finish();
  EXPECT_EQ(r.checkedPhases(), std::vector<std::string>{"essai"});
  EXPECT_FALSE(r.overlapped);
}

}  // namespace

}  // namespace valix
