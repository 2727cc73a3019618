#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "dsp/progress.h"

namespace valix {

// The pace of a batch: when it began, how many renderings it holds and how many are over.
struct batchClock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::size_t total = 0;
  std::size_t finished = 0;  // rendered or failed
};

// The one line on a terminal that follows the rendering of a file in a mode, for example
// "chanson.wav (8d) : rendu 8D 42 % · écoulé 0:12 · reste 0:17", redrawn in place after a
// carriage return whenever the phase or the whole percent changes, and erased by clear(). The
// remaining time is the phase's own, from its pace so far. Within a batch the line goes on with
// the batch's elapsed and remaining time, " · lot : écoulé 1:02, reste 5:40", from the pace of
// the renderings so far, each counted as done by the end of its rendering phase.
class progressLine final : public progress {
 public:
  progressLine(std::string_view file, std::string_view mode, const batchClock* batch = nullptr);

  void report(std::string_view phase, double fraction) override;

  // Erases the line, leaving the cursor at the start of the now empty line.
  void clear();

 private:
  using clock = std::chrono::steady_clock;
  // The batch's times, or nothing outside a batch.
  std::string batchPart(clock::time_point now) const;

  std::string label_;
  std::string phase_;
  int percent_ = -1;
  clock::time_point start_ = clock::now();
  clock::time_point phaseStart_ = start_;
  bool shown_ = false;
  const batchClock* batch_;
  double rendered_ = 0;  // how much of this file's rendering phase is done, 0 to 1
};

// True when standard error is a terminal, where the progress line may be drawn.
bool stderrIsTerminal();

}  // namespace valix
