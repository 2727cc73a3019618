#pragma once
#include <string>
#include <vector>

#include "audio/error.h"
#include "cli/scan.h"

namespace valix {

// What the console road reports back to the entry.
struct runOutcome {
  bool plain = true;  // no argument began with "-": the files were dropped, so wait for Enter
  status done;        // the first error met, if any
  bool someFailed = false;  // a batch went on past files that failed, each reported already
};

// The arguments scanned; with a programme, scanned again over the programme's settings, so
// that an option given beside it replaces the programme's value wherever it stands.
result<scanned> scanWithProgramme(const std::vector<std::string>& args, bool& plain);

// Scans and validates the console arguments (program name excluded), then renders every file
// in every requested mode, printing progress lines on standard output. An informative option
// (--help, -h, --version, --programmes) met by the scan prints its text instead, and nothing is
// rendered.
runOutcome run(const std::vector<std::string>& args);

}  // namespace valix
