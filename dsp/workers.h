#pragma once
#include <cstddef>
#include <functional>

namespace valix {

// Logical processors reported by the system (at least 1).
unsigned processorCount();

// Runs work(begin, end) on its own thread for each range [n·chunk, min(total, (n+1)·chunk)) that
// covers [0, total); returns when all have finished, then rethrows the first exception a worker
// raised, if any. Starts no thread when total is 0; chunk must be at least 1.
void runRanges(std::size_t total, std::size_t chunk,
               const std::function<void(std::size_t begin, std::size_t end)>& work);

// Splits [0, total) evenly into min(total, workers) contiguous ranges (sizes differing by at most
// one) and runs work(begin, end) for each on its own thread, as runRanges does.
void splitWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t begin, std::size_t end)>& work);

// Runs work(item, worker) once for every item of [0, total) on min(total, workers) threads
// (numbered 0, 1, … in `worker`, for per-thread scratch) that take the
// items one after another, in increasing order, from a shared counter: a thread slowed down by
// another process takes fewer items instead of holding up the end. An item may wait for one of
// lower index, which has always been taken by a running thread (an item that others wait for
// must tell them when it fails). Returns when all have finished, then rethrows the first
// exception a worker raised; after a failure the remaining items are skipped.
void shareWork(std::size_t total, unsigned workers,
               const std::function<void(std::size_t item, unsigned worker)>& work);

}  // namespace valix
