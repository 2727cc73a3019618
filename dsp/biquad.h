#pragma once
#include <span>
#include <vector>

namespace valix {

// One second-order Butterworth low-pass section in transposed direct form II.
// b1 = 2·b0 and b2 = b0 are implied.
struct biquad {
  double b0 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;

  // One filter step: filters the next sample of a stream.
  double next(double x) {
    const double y = b0 * x + z1;
    z1 = 2 * b0 * x - a1 * y + z2;
    z2 = b0 * x - a2 * y;
    return y;
  }
};

// Butterworth low-pass at cut-off fcHz (capped at 45 % of fsHz), unit gain at 0 Hz, zero state.
biquad newLowpass(int fsHz, double fcHz);

// x through a fresh newLowpass(fsHz, fcHz); a new array of the same length.
std::vector<double> lowpass(std::span<const double> x, int fsHz, double fcHz);

}  // namespace valix
