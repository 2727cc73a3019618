#pragma once
#include <string>

#include "pipeline/level.h"

namespace valix {

// The console's loudness line for a result, numbers with one decimal, a decimal comma and a
// true minus sign: "Sonie : −13,8 LUFS intégrés, plage 6,2 LU, crête vraie −1,0 dBTP.", with
// the reason appended when a target stopped short at the true-peak ceiling, and a line of its
// own for a result too quiet to measure.
std::string loudnessLine(const levelled& level);

}  // namespace valix
