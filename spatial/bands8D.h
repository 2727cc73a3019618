#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "audio/stereo.h"

// The 8D mode's input split into what stays centred and what moves, stored in 32-bit floats
// to halve the memory of long tracks. Every array has the render's full length (input plus
// room for the tails); read-only while the block workers run.
struct bands8D {
  std::vector<float> bass;                 // centred bass line, mono; zeros when the split is off
  std::array<std::vector<float>, 2> full;  // each channel without the bass line, times 0.7
  std::array<std::vector<float>, 2> high;  // the part of `full` above 3500 Hz
  double bassEnergy = 0;                   // sum of squares of `bass`
};

// Splits x (rate rateHz) zero-padded to `frames` samples: the bass line is the channels' mean
// low-passed at bassHz (bassHz ≤ 0: no bass line), then each channel minus the bass line,
// scaled by 0.7, and its part above 3500 Hz. Returns memory to the system after each channel.
bands8D splitBands(int rateHz, const stereo& x, double bassHz, std::size_t frames);
