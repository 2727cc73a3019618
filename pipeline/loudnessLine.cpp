/*
 * Words a levelled loudness: french formats each figure, loudnessLine builds the sentence, and
 * loudnessJSON pairs the raw numbers with it.
 */
#include "pipeline/loudnessLine.h"

#include <cmath>
#include <cstdio>

namespace valix {

namespace {

// One decimal, a comma, and U+2212 before a negative value; a value that rounds to zero has no
// sign.
std::string french(double value) {
  // Rounding comes before the sign test, so −0.04 rounds to −0.0, which is not below zero and
  // prints as "0,0" with no minus.
  const double rounded = std::round(value * 10) / 10;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.1f", std::fabs(rounded));
  std::string text = rounded < 0 ? "\u2212" : "";
  for (const char* c = digits; *c != '\0'; ++c) text += *c == '.' ? ',' : *c;
  return text;
}

}  // namespace

std::string loudnessLine(const levelled& level) {
  const loudness& m = level.measured;
  // Any non-finite integrated value gets the fixed too-quiet line instead of figures.
  if (!std::isfinite(m.integratedLufs))
    return "Sonie : trop faible pour être mesurée (sous \u221270 LUFS).";
  std::string line = "Sonie : " + french(m.integratedLufs) + " LUFS intégrés, plage " +
                     french(m.rangeLu) + " LU, crête vraie " + french(m.truePeakDbtp) + " dBTP";
  if (level.ceilingReached && level.targetLufs) {
    line += " (cible " + french(*level.targetLufs) +
            " LUFS non atteinte : le gain s'arrête à une crête vraie de " +
            french(truePeakCeilingDbtp) + " dBTP)";
  }
  return line + ".";
}

json loudnessJSON(const levelled& level) {
  json j;
  j["integree"] = level.measured.integratedLufs;
  j["plage"] = level.measured.rangeLu;
  j["crete"] = level.measured.truePeakDbtp;
  j["texte"] = loudnessLine(level);
  return j;
}

}  // namespace valix
