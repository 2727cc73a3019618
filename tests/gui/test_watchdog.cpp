#include <gtest/gtest.h>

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
