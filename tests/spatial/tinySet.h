#pragma once
// A tiny HRTF set made in code for the lookup tests.
#include <vector>

#include "spatial/hrtfSet.h"

namespace valix {

// One ring at 0 with four directions (ahead, right, behind, left) and the zenith, 3 taps,
// delays easy to follow; every value a small binary fraction, so that blends with weights of
// powers of two are exact even in floats.
inline hrtfSet tinySet() {
  hrtfSet s;
  s.fs = 48000;
  s.taps = 3;
  s.el = {0, 90};
  s.rings.resize(2);
  for (int j = 0; j < 4; ++j) {
    dirIR d;
    d.delay = {1.0 + j, 2.25 + j};
    d.h[0] = {1.0 * (j + 1), 2, 3};
    d.h[1] = {-1, 0.5, 4.0 * (j + 1)};
    s.rings[0].push_back(d);
  }
  dirIR top;
  top.delay = {0, 0};
  top.h = {std::vector<double>{1, 1, 1}, std::vector<double>{1, 1, 1}};
  s.rings[1].push_back(top);
  return s;
}

}  // namespace valix
