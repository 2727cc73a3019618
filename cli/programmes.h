#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/consoleOpts.h"

namespace valix {

// One Dream Machine programme of the catalogue that the page shows too.
struct programme {
  std::string category;
  std::string name;
  std::string length;  // "20 min", "20 min 10" or "variable"
  std::string family;  // the key of its family: effect, tone, background tone, beat volume
  double beatHz = 0;   // the binaural beat over the carrier
  std::string source;  // where the beat comes from: F, B or P
  bool ownSound = false;
};

// Every programme, in catalogue order, read once from the catalogue carried in the executable.
const std::vector<programme>& programmes();

// The programme named `name`, whatever its case and accents, or nothing.
const programme* findProgramme(std::string_view name);

// The names of the catalogue closest to `name` (at most `count`), whatever the case and
// accents: first those where `name` appears with at most a third of its letters changed, fewest
// first, then by the fewest letters to change for `name` to be them, in catalogue order
// between equals.
std::vector<std::string> nearestProgrammes(std::string_view name, std::size_t count = 3);

// The programme's length in seconds; 0 for the one of free length.
double programmeSeconds(const programme& p);

// The name part of a programme's result, as the page names its file: "DM_" and the name with
// every sign other than letters, digits, "_" and "-" removed and its blanks made "-".
std::string programmeTag(const programme& p);

// The tab's three boxes: 432 Hz (unticked by default on the console), the session's length and
// the background tone (both ticked).
struct programmeBoxes {
  bool a432 = false;
  bool fit = true;
  bool tone = true;
};

// Sets everything the page's Dream Machine tab sets for the programme, over `o`: the family's
// mode and effect with HRTF, its tone correction, its background tone (with boxes.tone), the
// beats on the 216 Hz carrier, the length of the session (with boxes.fit), the pitch unchanged
// or, with boxes.a432, brought to 432 Hz.
consoleOpts withProgramme(const programme& p, programmeBoxes boxes, consoleOpts o);

// The catalogue for --programmes: each category, then per programme its name, beat, effect
// and length.
std::string programmeList();

}  // namespace valix
