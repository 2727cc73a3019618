#pragma once
#include <limits>

#include "audio/error.h"
#include "audio/stereo.h"

namespace valix {

// The EBU R128 figures of a signal (ITU-R BS.1770-4, EBU Tech 3341 and 3342), as libebur128
// measures them: K-weighted channels, gating blocks of 400 ms every 100 ms for the integrated
// loudness, short-term loudness of 3 s every second for the range, and the true peak found on
// the signal oversampled four times below 96 kHz, twice below 192 kHz.
struct loudness {
  // -infinity when no block rises above the absolute gate of -70 LUFS.
  double integratedLufs = -std::numeric_limits<double>::infinity();
  double rangeLu = 0;
  // dB relative to full scale 1; -infinity for digital silence.
  double truePeakDbtp = -std::numeric_limits<double>::infinity();
};

// Measures x at rateHz (8 to 192 kHz), giving libebur128's figures for a single pass: the
// loudness and the range to rounding (1e-9 LU), the true peak exactly. The signal is read in
// place by one worker per logical processor: the K-weighting runs on 10-second segments, eight
// chains in step on each worker, each started half a second early so that its samples are those
// of a single pass; the true peak is looked for block by block (64 frames), loudest blocks
// first, skipping every block whose samples are too small for the oversampling to rise above the
// peak already found. The figures do not depend on the number of workers. Fails only when
// memory runs out, with "mémoire insuffisante pour mesurer la sonie".
result<loudness> measureLoudness(int rateHz, const stereo& x);

}  // namespace valix
