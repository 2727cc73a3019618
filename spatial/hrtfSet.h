#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace valix {

// The ear pair of one direction. Index 0 is the left ear, 1 the right ear.
struct dirIR {
  std::array<double, 2> delay{};         // onset delay of each ear, samples at the set's rate
  std::array<std::vector<double>, 2> h;  // response of each ear, `taps` samples from the onset
};

// One measured direction that a lookup blends: rings[ring][index], with its weight.
struct blendPart {
  std::size_t ring = 0, index = 0;
  double weight = 0;
};

// The measured directions of one lookup (at most two per ring, two rings) in the order they are
// summed. The weights add up to 1; a direction of weight exactly 0 is left out.
struct directionBlend {
  std::array<blendPart, 4> part{};
  int count = 0;
};

// A set of head-related responses at one sample rate, read-only once built (safe to share
// between threads). Directions: azimuth in degrees, 0 ahead, growing clockwise seen from above
// (90 right, 270 left), wrapped into [0, 360); elevation in degrees, 0 at ear level, up positive.
struct hrtfSet {
  int fs = 0;                             // rate of every response and delay, Hz
  int taps = 0;                           // length of every response, samples
  std::vector<double> el;                 // ring elevations, degrees, ascending
  std::vector<std::vector<dirIR>>
      rings;  // one per entry of el; direction j of n at azimuth j·360/n

  // Overwrites out with the pair of (azimuthDeg, elevationDeg), blended linearly from up to four
  // measured directions (delays and responses alike). Allocates nothing when out.h already holds
  // two arrays of `taps` samples; otherwise gives them that size. Elevation is clamped to el;
  // a coordinate that is not a number counts as 0.
  void at(dirIR& out, double azimuthDeg, double elevationDeg) const;

  // The measured directions and weights that at blends for (azimuthDeg, elevationDeg), with the
  // same clamping and wrapping.
  directionBlend blendOf(double azimuthDeg, double elevationDeg) const;

  // Adds gain × the direction's responses into out[0] (left) and out[1] (right), each shifted
  // by its ear's onset delay plus delaySamples (a negative value counts as 0; the fractional part
  // is split between two neighbouring samples). cutoffHz > 0 first low-passes each response
  // extended by 64 zeros; ≤ 0 means none. Taps whose pair of output samples would not both fit are
  // dropped.
  void place(std::array<std::vector<double>, 2>& out, double azimuthDeg, double elevationDeg,
             double gain, double delaySamples, double cutoffHz) const;
};

}  // namespace valix
