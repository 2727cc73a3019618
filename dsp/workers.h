#pragma once
#include <cstddef>
#include <functional>

namespace valix {

// Logical processors reported by the system (at least 1).
unsigned processorCount();

// Splits [0, total) into contiguous ranges of total/workers + 1 items (the last one shorter)
// and runs work(begin, end) for each on its own thread; returns when all have finished, then
// rethrows the first exception a worker raised, if any.
// Starts no thread when total is 0.
void splitWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace valix
