#include "dsp/workers.h"

#include <algorithm>
#include <thread>
#include <vector>

unsigned processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

void splitWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t begin, std::size_t end)>& work) {
  if (total == 0) return;
  const std::size_t chunk = total / std::max(1u, workers) + 1;
  std::vector<std::jthread> threads;
  for (std::size_t begin = 0; begin < total; begin += chunk) {
    const std::size_t end = std::min(total, begin + chunk);
    threads.emplace_back([&work, begin, end] { work(begin, end); });
  }
}
