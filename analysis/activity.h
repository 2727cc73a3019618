#pragma once
#include <cstdint>
#include <vector>

#include "audio/stereo.h"
#include "dsp/fft.h"

namespace valix {

// Activity bytes of a track: 16 per frame of rateHz / 20 samples (the last frame may be
// shorter), ordered frame, ear (left first), band (8 octave-like bands from below 120 Hz to
// above 8 kHz). Each byte is the band's energy in the frame relative to the loudest
// band-frame of the whole track, linear in dB: 255 at 0 dB, 0 at -40 dB and below.
// A rate below 20 Hz (no whole sample per frame) gives no bytes.
std::vector<std::uint8_t> activity(int rateHz, const stereo& track);

// The band energies that activity() scales, in its byte order: per frame, ear and band, the
// sum of the band signal's squares. The bands come from seven nested Butterworth low-passes
// (dsp/biquad.h) run as one bank across vector lanes, with the kernels of `path` (one that
// runs() on this processor, see dsp/fft.h); every path gives the bits of the plain per-sample
// loop of biquad::next. A rate below 20 Hz gives nothing.
std::vector<double> activityEnergies(int rateHz, const stereo& track,
                                     fftPath path = fastestFFTPath());

}  // namespace valix
