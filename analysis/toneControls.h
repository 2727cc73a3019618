#pragma once
#include "audio/stereo.h"

// Largest sample magnitude a finished track may reach (full scale 1).
inline constexpr double peakCeiling = 0.89;

// Scales both channels by peakCeiling / peak when peak (the track's largest magnitude,
// measured by the caller) exceeds peakCeiling; otherwise leaves the track untouched.
void limitPeak(double peak, stereo& track);

// Bass and treble shelving in place: bassDb below about 160 Hz, trebleDb above about 5 kHz
// (dB, usually -9 to 9), then the peak ceiling. Both gains exactly 0 leave the track
// bit for bit unchanged, ceiling included.
void tone(int rateHz, double bassDb, double trebleDb, stereo& track);
