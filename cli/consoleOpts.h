#pragma once
#include <string>

#include "pipeline/speakerFiles.h"
#include "spatial/opts.h"

namespace valix {

// Everything the console's options set: the engines' settings and what only the console has.
struct consoleOpts {
  std::string mode;     // "3d", "8d" or empty (both)
  std::string out;      // output path; empty derives it from the input
  speakerFiles irs;     // --ir-g and --ir-d; empty: the virtual room
  opts engine = defaultOpts();
};

}  // namespace valix
