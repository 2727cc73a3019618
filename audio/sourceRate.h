#pragma once
#include "audio/error.h"

namespace valix {

// Sample rates the engines take as input: far below, bringing the 44.1 kHz HRTF set to the
// track's rate would need conversion tables of gigabytes; far above, nothing real is recorded.
constexpr int minSourceHz = 8000;
constexpr int maxSourceHz = 192000;

// True for a rate within [minSourceHz, maxSourceHz].
constexpr bool supportedRate(int rateHz) { return rateHz >= minSourceHz && rateHz <= maxSourceHz; }

// Fails with "fréquence d'échantillonnage non prise en charge : <rate> Hz" outside the range.
status checkSourceRate(int rateHz);

}  // namespace valix
