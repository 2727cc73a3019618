/*
 * Builds the console's French text for a deep analysis. num1 and percent format figures as the
 * page writes them, and asOption turns one recommended setting into a console option. optionLine
 * joins one mode's options onto a titled line. analysisReport puts the measurement, loudness,
 * tempo and A lines first, then the notes, one option line per mode and the HRTF advice.
 */
#include "cli/analysisReport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace valix {

namespace {

// One decimal with a comma, as the page writes measurements: 432,0.
std::string num1(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  std::string s = text;
  // Only the first dot becomes a comma; text without a dot is returned unchanged.
  if (auto dot = s.find('.'); dot != std::string::npos) s[dot] = ',';
  return s;
}

// share is a fraction rounded half away from zero: 0.347 gives "35 %", 0.005 gives "1 %".
std::string percent(double share) { return std::to_string(std::lround(share * 100)) + " %"; }

// A recommended setting as the console's option: the page's percent sliders become fractions.
std::string asOption(const std::string& key, double value) {
  static const std::set<std::string> percentKeys = {"dosage", "salle", "dose8", "piece",
                                                    "contraste"};
  // A slider at 40 becomes 0.4, written "--dosage 0.4"; other keys keep their value.
  if (percentKeys.contains(key)) value /= 100;
  char text[32];
  // Without a format, to_chars writes the shortest text that reads back to the same double, so 0.4
  // prints as "0.4".
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string option = "--";
  option += key == "angle" ? "ouverture" : key;
  option += ' ';
  option.append(text, end);
  return option;
}

std::string optionLine(const char* title, const settingTable& settings) {
  std::string line = title;
  for (const auto& [key, value] : settings) {
    line += ' ';
    line += asOption(key, value);
  }
  line += '\n';
  return line;
}

}  // namespace

std::string analysisReport(const analysis& a, const std::string& loudness) {
  // The tempo finder's confidence under which the page calls the tempo not found.
  constexpr double tempoFound = 0.1;
  std::string r = "Niveau " + num1(a.Level) + " dB, dynamique " + num1(a.Crest) + " dB, graves " +
                  percent(a.Bass) + ", aigus " + percent(a.Treble) + ".\n";
  if (!loudness.empty()) r += loudness + "\n";
  // A confidence of exactly 0.1 still counts as not found; a found tempo is rounded, 119.6
  // printing as 120.
  r += a.TempoConf > tempoFound
           ? "Tempo estimé : " + std::to_string(std::lround(a.Tempo)) + " BPM.\n"
           : std::string("Tempo non détecté.\n");
  // Any reliability other than "faible" shows the A, with that level in parentheses.
  r += a.Ref.Level != "faible"
           ? "Accord estimé : La = " + num1(a.La) + " Hz (fiabilité " + a.Ref.Level + ").\n"
           : std::string("Accord non détecté de façon fiable.\n");
  for (const std::string& note : a.Notes) r += note + "\n";
  r += optionLine("Réglages 3D conseillés :", a.D3);
  r += optionLine("Réglages 8D conseillés :", a.D8);
  r += a.HRTF ? "HRTF conseillé.\n" : "HRTF déconseillé : --hrtf-off.\n";
  return r;
}

}  // namespace valix
