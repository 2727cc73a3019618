/*
 * Holds the running render's phase and fraction behind one mutex. report updates them, start and
 * stop bracket a render, and json reads all three fields under the lock as one snapshot.
 */
#include "gui/renderProgress.h"

#include <algorithm>
#include <cmath>

#include "analysis/json.h"

namespace valix {

void renderProgress::report(std::string_view phase, double fraction) {
  std::lock_guard hold(lock_);
  phase_.assign(phase);
  fraction_ = fraction;
}

void renderProgress::start() {
  std::lock_guard hold(lock_);
  active_ = true;
  phase_ = "lecture";
  fraction_ = 0;
}

void renderProgress::stop() {
  std::lock_guard hold(lock_);
  active_ = false;
  phase_.clear();
  fraction_ = 0;
}

std::string renderProgress::json() {
  std::lock_guard hold(lock_);
  valix::json answer;  // the type, not this member function
  answer["actif"] = active_;
  answer["phase"] = phase_;
  // The fraction is clamped, then scaled and floored: 0.999 gives 99, 1.2 gives 100, and -0.1
  // gives 0.
  answer["pourcent"] = static_cast<int>(std::floor(std::clamp(fraction_, 0.0, 1.0) * 100));
  return jsonText(answer);
}

}  // namespace valix
