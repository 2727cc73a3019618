#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "gui/heartbeat.h"

namespace valix {

using namespace std::chrono;

TEST(watchdog, decisionTable) {
  struct row {
    std::int64_t open;
    bool seen;
    nanoseconds since;
    bool end;
  } rows[] = {
      {1, true, hours(1), false},                            // an open page keeps it alive
      {2, false, seconds(500), false},
      {0, true, seconds(5), false},                          // exactly 5 s is not more than 5 s
      {0, true, seconds(5) + nanoseconds(1), true},
      {0, true, seconds(3), false},                          // a reload within the grace time
      {0, false, seconds(6), false},                         // no page yet: two minutes of grace
      {0, false, seconds(120), false},
      {0, false, seconds(120) + nanoseconds(1), true},
      {0, true, seconds(121), true},
  };
  for (const row& r : rows) {
    EXPECT_EQ(watchdogShouldEnd(r.open, r.seen, r.since), r.end)
        << r.open << " open, seen " << r.seen << ", " << r.since.count() << " ns";
  }
}

}  // namespace valix

namespace valix {

namespace {

// Pages opening (+1) or closing (-1) at whole seconds of the watchdog's clock.
using pageEvents = std::vector<std::pair<long long, int>>;

struct watchdogRun {
  long long endedAtSecond;
  bool folderLeft;
};

// Runs the watchdog over a fresh folder on a clock that jumps to each wake-up at once, so that
// hours of a window's life pass in microseconds.
watchdogRun runWatchdog(bool pageSeen, const pageEvents& events) {
  guiState state;
  state.folder =
      std::filesystem::temp_directory_path() / ("valix-watchdog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(state.folder / "inside");
  const steady_clock::time_point start = steady_clock::now();
  steady_clock::time_point now = start;
  state.beat.seen = pageSeen;
  state.beat.lastChange = start;
  auto second = [&] { return duration_cast<seconds>(now - start).count(); };
  watchdogClock clock{[&] { return now; },
                      [&](steady_clock::time_point until) {
                        now = until;
                        if (second() > 86400) throw std::runtime_error("never ended");
                        std::lock_guard lock(state.beat.lock);
                        for (const auto& [at, change] : events) {
                          if (at != second()) continue;
                          state.beat.count += change;
                          state.beat.seen = true;
                          if (change < 0) state.beat.lastChange = now;
                        }
                      }};
  watchdogLoop(state, clock);
  bool left = std::filesystem::exists(state.folder);
  std::filesystem::remove_all(state.folder);
  return {second(), left};
}

}  // namespace

TEST(watchdog, loopEndsOnTimeAndRemovesTheFolder) {
  struct row {
    const char* what;
    bool seen;
    pageEvents events;
    long long endsAt;
  } rows[] = {
      {"no page ever: two minutes of grace", false, {}, 121},
      {"a page that closed at start-up", true, {}, 6},
      {"a page open for an hour", false, {{10, +1}, {3610, -1}}, 3616},
      {"a reload within the grace time", false, {{10, +1}, {100, -1}, {103, +1}, {200, -1}}, 206},
      {"two pages, one closing early", false, {{10, +1}, {20, +1}, {30, -1}, {500, -1}}, 506},
  };
  for (const row& r : rows) {
    watchdogRun run = runWatchdog(r.seen, r.events);
    EXPECT_EQ(run.endedAtSecond, r.endsAt) << r.what;
    EXPECT_FALSE(run.folderLeft) << r.what;
  }
}

}  // namespace valix
