#pragma once
#include <span>

namespace valix {

// A tempo estimate; both 0 when no tempo could be given.
struct tempoFound {
  double bpm = 0;         // beats per minute, about 60 to 182
  double confidence = 0;  // normalised onset autocorrelation at the chosen lag, 0 to 1
};

// Tempo of a mono signal of rate rateHz (Hz) from the autocorrelation of its energy rises
// over blocks of 1/100 s, weighted towards 115 BPM; looks at the first 60,000 blocks only.
// Signals shorter than 800 blocks, silent or without periodic rises, and rates below 100 Hz
// (no whole sample per block) give (0, 0).
tempoFound tempo(std::span<const double> signal, int rateHz);

}  // namespace valix
