#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "dsp/workers.h"

namespace valix {

namespace {

TEST(splitWork, coversEveryItemOnceInContiguousRanges) {
  for (unsigned workers : {1u, 2u, 3u, 7u}) {
    for (std::size_t total : {0u, 1u, 5u, 100u}) {
      std::vector<std::atomic<int>> seen(total);
      std::atomic<unsigned> calls = 0;
      splitWork(total, workers, [&](std::size_t begin, std::size_t end) {
        ++calls;
        EXPECT_LT(begin, end);
        EXPECT_LE(end - begin, total / workers + 1);
        for (std::size_t i = begin; i < end; ++i) ++seen[i];
      });
      for (const auto& s : seen) EXPECT_EQ(s, 1);
      EXPECT_LE(calls, workers) << total;
    }
  }
}

TEST(splitWork, aWorkersFailureReachesTheCaller) {
  EXPECT_THROW(splitWork(10, 3,
                         [](std::size_t begin, std::size_t) {
                           if (begin > 0) throw std::bad_alloc();
                         }),
               std::bad_alloc);
}

}  // namespace

}  // namespace valix
