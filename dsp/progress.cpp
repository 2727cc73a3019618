#include "dsp/progress.h"

#include <algorithm>

namespace valix {

progressCounter::progressCounter(progressTo to, std::size_t total) : to_(to), total_(total) {
  if (to_.sink) to_.sink->report(to_.phase, 0);
}

void progressCounter::advance(std::size_t n) {
  if (!to_.sink) return;
  done_.fetch_add(n, std::memory_order_relaxed);
  // Each reporter reads the count after the previous one let go, so the fractions never fall.
  if (reporting_.test_and_set(std::memory_order_acquire)) return;
  const std::size_t done = std::min(done_.load(std::memory_order_relaxed), total_);
  // The last step is reported by finish, once the whole phase is really over.
  if (done < total_)
    to_.sink->report(to_.phase, static_cast<double>(done) / static_cast<double>(total_));
  reporting_.clear(std::memory_order_release);
}

void progressCounter::finish() {
  if (to_.sink) to_.sink->report(to_.phase, 1);
}

}  // namespace valix
