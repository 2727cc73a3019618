#pragma once
#include <mutex>
#include <string>
#include <string_view>

#include "dsp/progress.h"

namespace valix {

// Progress of the render running in the window road, written by the engines' reports and read
// by the progress route. Its own lock is held for a copy only, never with the work lock, so that
// the page can read it while a render holds the work lock.
class renderProgress final : public progress {
 public:
  void report(std::string_view phase, double fraction) override;

  // A render starts (phase "lecture", 0 %) or has ended (nothing running).
  void start();
  void stop();

  // {"actif":true|false,"phase":"…","pourcent":0..100}, the percent rounded down.
  std::string json();

 private:
  std::mutex lock_;
  bool active_ = false;
  std::string phase_;
  double fraction_ = 0;
};

}  // namespace valix
