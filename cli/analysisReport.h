#pragma once
#include <string>

#include "analysis/analyze.h"

namespace valix {

// The deep analysis as the page shows it, for the console: level, dynamics, bass and treble;
// the loudness line (none when empty); tempo; the A when it is reliable; the notes; then the
// recommended settings written as the console's options, ready to paste, one line per mode, and
// the HRTF advice.
std::string analysisReport(const analysis& a, const std::string& loudness);

}  // namespace valix
