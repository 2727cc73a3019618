#include "dsp/workers.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace valix {

unsigned processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void splitWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t begin, std::size_t end)>& work) {
  if (total == 0) return;
  const std::size_t chunk = total / std::max(1u, workers) + 1;
  const std::size_t ranges = (total + chunk - 1) / chunk;
  // A worker's failure (memory running out, say) reaches the caller instead of ending the process.
  std::vector<std::exception_ptr> failures(ranges);
  {
    std::vector<std::jthread> threads;
    threads.reserve(ranges);
    for (std::size_t n = 0; n < ranges; ++n) {
      const std::size_t begin = n * chunk, end = std::min(total, begin + chunk);
      threads.emplace_back([&work, &failures, n, begin, end] {
        try {
          work(begin, end);
        } catch (...) {
          failures[n] = std::current_exception();
        }
      });
    }
  }
  for (const auto& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace valix
