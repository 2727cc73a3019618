#include "dsp/workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace valix {

namespace {

// Runs task(n) for n < count, each on its own thread; a worker's failure (memory running out,
// say) reaches the caller instead of ending the process.
void runThreads(std::size_t count, const std::function<void(std::size_t n)>& task) {
  std::vector<std::exception_ptr> failures(count);
  {
    // std::thread with its own joining rather than std::jthread, which the libc++ of the fuzz
    // build lacks: the threads started are joined even when starting the next one fails.
    std::vector<std::thread> threads;
    struct joiner {
      std::vector<std::thread>& threads;
      ~joiner() {
        for (auto& thread : threads) thread.join();
      }
    } joinAll{threads};
    threads.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
      threads.emplace_back([&task, &failures, n] {
        try {
          task(n);
        } catch (...) {
          failures[n] = std::current_exception();
        }
      });
    }
  }
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

unsigned processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void runRanges(std::size_t total, std::size_t chunk,
               const std::function<void(std::size_t begin, std::size_t end)>& work) {
  if (total == 0) return;
  runThreads((total + chunk - 1) / chunk, [&](std::size_t n) {
    const std::size_t begin = n * chunk;
    work(begin, std::min(total, begin + chunk));
  });
}

void splitWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t begin, std::size_t end)>& work) {
  if (total == 0) return;
  const std::size_t ranges = std::min<std::size_t>(total, std::max(1u, workers));
  // The first total % ranges ranges take one item more.
  const std::size_t size = total / ranges, longer = total % ranges;
  runThreads(ranges, [&](std::size_t n) {
    const std::size_t begin = n * size + std::min(n, longer);
    work(begin, begin + size + (n < longer ? 1 : 0));
  });
}

void shareWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t item, unsigned worker)>& work) {
  if (total == 0) return;
  std::atomic<std::size_t> next{0};
  const std::size_t threads = std::min<std::size_t>(total, std::max(1u, workers));
  runThreads(threads, [&](std::size_t worker) {
    try {
      for (std::size_t item = next++; item < total; item = next++)
        work(item, static_cast<unsigned>(worker));
    } catch (...) {
      // The others stop at their next item.
      next = total;
      throw;
    }
  });
}

}  // namespace valix
