#pragma once
#include <string>
#include <vector>

#include "analysis/json.h"

namespace valix {

// One tone that a render added and expects to find in its result.
struct wanted {
  std::string name;  // label shown to the user, e.g. "Binaural, oreille gauche"
  int ear = 0;       // channel to measure: 0 left, 1 right
  double hz = 0;     // frequency that was added, Hz
};

// One measured tone. JSON keys, in this order: name, expected, measured, db.
struct found {
  std::string Name;
  double Expected = 0;  // the wanted frequency, Hz
  double Measured = 0;  // frequency found in the result, Hz
  double DB = 0;        // level found, dB relative to a full-scale sine
};

// The check of a rendered result. JSON keys, in this order: la, laConf, tones.
struct report {
  double La = 440;           // the result's A, Hz
  double LaConf = 0;         // 1, 0.5 or 0 for a grade of "bonne", "moyenne", "faible"
  std::vector<found> Tones;  // one per wanted tone, in order; JSON null when empty
};

// The record as a JSON object with its keys in declaration order.
json toJSON(const found& f);

// The record as a JSON object with its keys in declaration order; no tones give null.
json toJSON(const report& r);

}  // namespace valix
