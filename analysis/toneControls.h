#pragma once
#include "audio/peak.h"
#include "audio/stereo.h"

namespace valix {

// Scales both channels by peakCeiling / peak when peak (the track's largest magnitude,
// measured by the caller) exceeds peakCeiling; otherwise leaves the track untouched.
void limitPeak(double peak, stereo& track);

// Bass and treble shelving in place: bassDb below about 160 Hz, trebleDb above about 5 kHz
// (dB, usually -9 to 9), then the peak ceiling. Both gains exactly 0 leave the track
// bit for bit unchanged, ceiling included.
void tone(int rateHz, double bassDb, double trebleDb, stereo& track);

}  // namespace valix
