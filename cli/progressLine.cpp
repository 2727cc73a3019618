#include "cli/progressLine.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace valix {

namespace {

// "m:ss", or "h:mm:ss" from an hour on.
std::string clockText(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

// Carriage return, then erase to the end of the line.
constexpr const char* rewind = "\r\033[K";

}  // namespace

progressLine::progressLine(std::string_view file, std::string_view mode, const batchClock* batch)
    : label_(std::string(file) + " (" + std::string(mode) + ")"), batch_(batch) {}

void progressLine::report(std::string_view phase, double fraction) {
  const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  const auto now = clock::now();
  if (phase != phase_) {
    phase_.assign(phase);
    phaseStart_ = now;
  } else if (percent == percent_) {
    return;
  }
  percent_ = percent;
  // The rendering phase takes nearly all of a file's time; the others are counted as nothing.
  if (phase_.starts_with("rendu"))
    rendered_ = fraction;
  else if (rendered_ > 0)
    rendered_ = 1;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double phaseElapsed = std::chrono::duration<double>(now - phaseStart_).count();
  // Until a whole percent is done the pace says nothing yet.
  const std::string remaining =
      percent >= 1 ? clockText(phaseElapsed * (1 - fraction) / fraction) : std::string("…");
  const std::string line = std::string(rewind) + label_ + " : " + phase_ + " " +
                           std::to_string(percent) + " % · écoulé " + clockText(elapsed) +
                           " · reste " + remaining + batchPart(now);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = true;
}

std::string progressLine::batchPart(clock::time_point now) const {
  if (!batch_) return {};
  const double elapsed = std::chrono::duration<double>(now - batch_->start).count();
  const double done = static_cast<double>(batch_->finished) + rendered_;
  const double left = static_cast<double>(batch_->total) - done;
  // Until a hundredth of a file is done the pace says nothing yet.
  return " · lot : écoulé " + clockText(elapsed) + ", reste " +
         (done >= 0.01 ? clockText(elapsed * left / done) : std::string("…"));
}

void progressLine::clear() {
  if (!shown_) return;
  std::fputs(rewind, stderr);
  std::fflush(stderr);
  shown_ = false;
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace valix
