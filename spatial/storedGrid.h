#pragma once
#include <array>
#include <cstddef>

namespace valix {

// Rate and response length of every stored set (the embedded data file, and each set converted
// from measurements): 128 taps at 44.1 kHz.
inline constexpr int storedRateHz = 44100;
inline constexpr std::size_t storedTaps = 128;

// One ring of the renderer's directions: its elevation in degrees and its number of directions,
// direction j at azimuth j·360/count.
struct ringSpec {
  double elevationDeg;
  int count;
};

// The rings of every set the renderer works with, bottom to top: those of the MIT KEMAR
// measurements, 710 directions from −40 to 90 degrees. A set measured on another grid is brought
// onto this one.
inline constexpr std::array<ringSpec, 14> rendererRings{{{-40, 56},
                                                         {-30, 60},
                                                         {-20, 72},
                                                         {-10, 72},
                                                         {0, 72},
                                                         {10, 72},
                                                         {20, 72},
                                                         {30, 60},
                                                         {40, 56},
                                                         {50, 45},
                                                         {60, 36},
                                                         {70, 24},
                                                         {80, 12},
                                                         {90, 1}}};

// Directions on the rings, 710.
inline constexpr std::size_t gridDirections = [] {
  std::size_t n = 0;
  for (const ringSpec& r : rendererRings) n += static_cast<std::size_t>(r.count);
  return n;
}();

// Index of the frontal direction (elevation 0, azimuth 0) in ring order: after the four rings
// below ear level.
inline constexpr std::size_t frontDirection = 56 + 60 + 72 + 72;

}  // namespace valix
