#pragma once
#include <cstddef>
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

// The blocks that tempo() reads in a signal of `frames` samples: `count` blocks of `hop`
// samples from the start (both 0 below 100 Hz).
struct tempoBlocks {
  std::size_t hop = 0;
  std::size_t count = 0;
};
tempoBlocks tempoBlocksOf(std::size_t frames, int rateHz);

// tempo() from the sums of squares of those blocks, each summed from 0 in the signal's order:
// for a caller that reads the signal once for several measures and never holds it whole.
tempoFound tempoOfBlocks(std::span<const double> blockSums, int rateHz);

}  // namespace valix
