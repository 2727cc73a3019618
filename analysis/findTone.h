#pragma once
#include <span>
#include <vector>

namespace valix {

// Frequency and level of a tone measured in a channel.
struct toneReading {
  double hz = 0;     // measured frequency, Hz
  double db = -120;  // level, dB relative to a full-scale sine
};

// Measures the tone near expectedHz (within about ±1 Hz) in the middle of a channel at rateHz:
// a centred Hann window of up to 131,072 samples, the strongest bin of the range refined by a
// parabola through log magnitudes. Channels of fewer than 4096 samples, and an expected
// frequency with no bin between 0 Hz and the Nyquist frequency, give (0 Hz, -120 dB).
// Reads the channel only; never fails.
toneReading findTone(std::span<const float> channel, int rateHz, double expectedHz);

// findTone for several expected frequencies in the same channel, in their order: one transform
// serves them all, and each reading is the one findTone gives alone, bit for bit.
std::vector<toneReading> findTones(std::span<const float> channel, int rateHz,
                                   std::span<const double> expectedHz);

}  // namespace valix
