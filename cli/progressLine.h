#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "dsp/progress.h"

namespace valix {

// The one line on a terminal that follows the rendering of a file in a mode, for example
// "chanson.wav (8d) : rendu 8D 42 % · écoulé 0:12 · reste 0:17", redrawn in place after a
// carriage return whenever the phase or the whole percent changes, and erased by clear(). The
// remaining time is the phase's own, from its pace so far.
class progressLine final : public progress {
 public:
  progressLine(std::string_view file, std::string_view mode);

  void report(std::string_view phase, double fraction) override;

  // Erases the line, leaving the cursor at the start of the now empty line.
  void clear();

 private:
  using clock = std::chrono::steady_clock;
  std::string label_;
  std::string phase_;
  int percent_ = -1;
  clock::time_point start_ = clock::now();
  clock::time_point phaseStart_ = start_;
  bool shown_ = false;
};

// True when standard error is a terminal, where the progress line may be drawn.
bool stderrIsTerminal();

}  // namespace valix
