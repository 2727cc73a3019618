#pragma once
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "audio/read.h"

namespace valix {

// The track a benchmark program works on; ends the program with the reader's message when the
// file cannot be read.
inline decoded readTrack(const char* path) {
  auto track = read(path);
  if (!track) {
    std::fprintf(stderr, "%s\n", track.error().message.c_str());
    std::exit(1);
  }
  return std::move(*track);
}

}  // namespace valix
