/*
 * Checks three ways of spreading work over threads: splitWork gives each call one contiguous
 * range, runRanges cuts items into fixed-size chunks, and shareWork hands single items to numbered
 * workers. Callbacks run concurrently, so counts use atomics or a mutex, and a thrown exception
 * must reach the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "dsp/workers.h"

namespace valix {

namespace {

TEST(splitWork, coversEveryItemOnceInEvenContiguousRanges) {
  for (unsigned workers : {1u, 2u, 3u, 7u}) {
    for (std::size_t total : {0u, 1u, 2u, 3u, 5u, 100u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << total << " items");
      std::vector<std::atomic<int>> seen(total);
      std::atomic<unsigned> calls = 0;
      // No range is longer than total, so shortest ends as the shortest length seen; longest
      // starts at zero.
      std::atomic<std::size_t> shortest = total, longest = 0;
      splitWork(total, workers, [&](std::size_t begin, std::size_t end) {
        ++calls;
        EXPECT_LT(begin, end);
        for (std::size_t i = begin; i < end; ++i) ++seen[i];
        // Lock-free minimum: compare_exchange_weak reloads s on failure, so the loop retries until
        // a length no longer is stored.
        for (std::size_t s = shortest;
             end - begin < s && !shortest.compare_exchange_weak(s, end - begin);) {
        }
        for (std::size_t l = longest;
             end - begin > l && !longest.compare_exchange_weak(l, end - begin);) {
        }
      });
      for (const auto& s : seen) EXPECT_EQ(s, 1);
      // Every worker gets a range as long as there are items (three items on three workers
      // start three threads, not two).
      EXPECT_EQ(calls, std::min<std::size_t>(total, workers));
      if (total > 0) {
        // Even split: for example, 100 items on 7 workers gives ranges of 14 and 15.
        EXPECT_LE(longest - shortest, 1u);
      }
    }
  }
}

TEST(runRanges, givesRangesOfTheChunkSizeTheLastOneShorter) {
  for (std::size_t chunk : {1u, 4u, 34u, 200u}) {
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    runRanges(100, chunk, [&](std::size_t begin, std::size_t end) {
      std::lock_guard lock(m);
      ranges.emplace_back(begin, end);
    });
    std::ranges::sort(ranges);
    // One range per chunk, rounded up: 100 items in chunks of 34 give 3 ranges, the last being
    // [68, 100).
    ASSERT_EQ(ranges.size(), (100 + chunk - 1) / chunk);
    for (std::size_t n = 0; n < ranges.size(); ++n) {
      EXPECT_EQ(ranges[n].first, n * chunk);
      EXPECT_EQ(ranges[n].second, std::min<std::size_t>(100, (n + 1) * chunk));
    }
  }
  runRanges(0, 3, [](std::size_t, std::size_t) { FAIL() << "no work for no items"; });
}

TEST(shareWork, runsEveryItemOnceEachThreadInIncreasingOrder) {
  for (unsigned workers : {1u, 2u, 5u}) {
    for (std::size_t total : {0u, 1u, 3u, 200u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, " << total << " items");
      std::vector<std::atomic<int>> seen(total);
      std::vector<std::vector<std::size_t>> taken(workers);
      shareWork(total, workers, [&](std::size_t item, unsigned worker) {
        // With 3 items and 5 workers, only indices 0 to 2 may appear.
        ASSERT_LT(worker, std::min<std::size_t>(total, workers));
        ++seen[item];
        taken[worker].push_back(item);
      });
      for (const auto& s : seen) EXPECT_EQ(s, 1);
      for (const auto& t : taken) EXPECT_TRUE(std::ranges::is_sorted(t));
    }
  }
}

TEST(shareWork, anItemMayWaitForOneOfLowerIndex) {
  // Item 0 publishes a value that every other item waits for: no count of workers deadlocks.
  for (unsigned workers : {1u, 2u, 4u}) {
    std::atomic<int> published = 0;
    std::atomic<int> sum = 0;
    shareWork(20, workers, [&](std::size_t item, unsigned) {
      if (item == 0) {
        published = 7;
        published.notify_all();
        return;
      }
      // Waits until published leaves 0; wait(p) blocks only while the value still equals p, so an
      // earlier store is not missed.
      for (int p = published; p == 0; p = published) published.wait(p);
      sum += published;
    });
    EXPECT_EQ(sum, 19 * 7);
  }
}

TEST(workers, aWorkersFailureReachesTheCaller) {
  EXPECT_THROW(splitWork(10, 3,
                         [](std::size_t begin, std::size_t) {
                           if (begin > 0) throw std::bad_alloc();
                         }),
               std::bad_alloc);
  EXPECT_THROW(shareWork(1000, 2,
                         [&](std::size_t item, unsigned) {
                           if (item % 2 == 1) throw std::bad_alloc();
                         }),
               std::bad_alloc);
  // The rest is skipped once an item has failed.
  std::atomic<int> after = 0;
  // With one worker, items run in increasing order, so after stays 0 only if work stops at the
  // failure.
  EXPECT_THROW(shareWork(1000, 1,
                         [&](std::size_t item, unsigned) {
                           if (item == 3) throw std::bad_alloc();
                           if (item > 3) ++after;
                         }),
               std::bad_alloc);
  EXPECT_EQ(after, 0);
}

}  // namespace

}  // namespace valix
