#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "audio/error.h"
#include "spatial/hrtfSet.h"

namespace valix {

// A measured set that the user chose instead of the embedded one, converted once (deriveSet)
// and then shared, read-only, by every render that uses it.
struct sofaSet {
  std::string name;         // the file's name, for display
  std::size_t directions;   // measured directions in the file
  int rateHz;               // the file's sample rate, Hz
  hrtfSet stored;           // on the renderer's rings, at the stored rate like the embedded set
};

// Reads and converts the bytes of a SOFA file (readSOFA, then deriveSet over both ears) under the
// display name `name`. Fails with the reader's "jeu HRTF illisible : …" messages.
result<std::shared_ptr<const sofaSet>> loadSOFA(std::span<const unsigned char> bytes,
                                                std::string name);

// The same from a file, named after its last path component.
result<std::shared_ptr<const sofaSet>> loadSOFAFile(const std::string& path);

// What the set in use is called: "KEMAR intégré" for the embedded one (set null), else the file's
// name with its number of directions and its rate, e.g. "tete.sofa (440 directions, 48000 Hz)".
std::string hrtfLabel(const sofaSet* set);

}  // namespace valix
