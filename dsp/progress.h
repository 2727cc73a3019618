#pragma once
#include <atomic>
#include <cstddef>
#include <string_view>

namespace valix {

// Told how far a long piece of work has gone: the phase's name (French, shown to the user) and
// the finished fraction of that phase, rising within a phase and ending at 1. Called from one
// thread at a time, though not always the same one; it must return quickly.
class progress {
 public:
  virtual void report(std::string_view phase, double fraction) = 0;

 protected:
  ~progress() = default;
};

// Where an engine reports one phase of its work; the default reports nowhere.
struct progressTo {
  progress* sink = nullptr;
  std::string_view phase;
};

// Counts the finished steps (blocks, stretches, frames) of one phase from any number of worker
// threads and hands the fraction to the sink, one thread at a time: a thread that finds another
// one reporting just counts and goes on. Costs nothing but a test without a sink.
class progressCounter {
 public:
  progressCounter(progressTo to, std::size_t total);

  // Adds n finished steps; from any thread.
  void advance(std::size_t n = 1);

  // Reports the phase as complete; called once all the workers are done.
  void finish();

 private:
  progressTo to_;
  std::size_t total_;
  std::atomic<std::size_t> done_{0};
  std::atomic_flag reporting_;
};

}  // namespace valix
