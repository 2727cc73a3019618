#pragma once
#include <string>

#include "analysis/json.h"
#include "pipeline/level.h"

namespace valix {

// The loudness line of a result or a source, as the console prints it after "Créé" and the page
// shows it among its checks, numbers with one decimal, a decimal comma and a true minus sign:
// "Sonie : −13,8 LUFS intégrés, plage 6,2 LU, crête vraie −1,0 dBTP.", with the reason appended
// when a target stopped short at the true-peak ceiling, and a line of its own for a signal too
// quiet to measure.
std::string loudnessLine(const levelled& level);

// The loudness as the window's answers carry it: `integree` (LUFS), `plage` (LU), `crete` (dBTP),
// the first and last null when the signal is too quiet to measure, and `texte`, its loudnessLine.
json loudnessJSON(const levelled& level);

}  // namespace valix
