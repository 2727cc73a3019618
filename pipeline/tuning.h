#pragma once
#include <string_view>

#include "audio/error.h"

namespace valix {

// A tuning asked for by name: an A or a C brought to hzTarget, or a solfeggio frequency that
// the nearest equal-tempered note is brought onto.
struct tuningTarget {
  double hzTarget = 440;
  bool onC = false;        // the C above the A (523.251 Hz at A = 440) is moved, not the A
  bool solfeggio = false;  // hzTarget is one of the solfeggio frequencies
};

// Reads "432" or "La=432" (the A), "Do=528" (the C) or "solfeggio=528" (one of 174, 285, 396,
// 417, 528, 639, 741, 852, 963 Hz). Fails with "réglage invalide : --accord (…)" naming the forms.
result<tuningTarget> parseTuning(std::string_view text);

// The source's A in use: laHz when it lies within 415..466 Hz, else 440.
double tuningBase(double laHz);

// The pitch ratio (new / old) that brings the target onto its frequency for a source whose A is
// at tuningBase(laHz). An A or a C target outside 0.8..1.25 times its note fails with "fréquence
// hors limites : entre %d et %d Hz" (the note's accepted frequencies, rounded inwards).
result<double> tuningRatio(const tuningTarget& target, double laHz);

}  // namespace valix
