#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/fft.h"

namespace valix {

// The diffuse-field target of every stored set, in dB relative to its flat band: flat from
// 300 Hz to 14 kHz, −4.5 dB at 200 Hz, −10 dB at 100 Hz, −5.4 dB at 16 kHz, −22 dB at 20 kHz,
// linear in log-frequency between its points.
double diffuseTargetDb(double hz);

// Centre frequency of bin k of an n-point transform at the stored rate, Hz.
double binHz(std::size_t k, std::size_t n);

// Power on bins 0 … n/2 of an n-point transform (n = plan.size()) of responses whose mean
// autocorrelation is lags[0], lags[1], … (lag l and −l alike; at most n/2 lags): the mean of
// their power spectra, without transforming each one.
std::vector<double> powerOfLags(std::span<const double> lags, const fftPlan& plan);

// Power on bins 0 … n/2 of an n-point transform turned into dB relative to its mean over the flat
// band (300 Hz to 14 kHz).
std::vector<double> relativeDb(std::span<const double> power, std::size_t n);

// Gains (linear, bins 0 … n/2) of an equaliser that moves the relative dB `db` towards the target
// by the share `step` of the remaining difference. accumulatedDb carries the equaliser's dB from
// pass to pass (start from zeros); it is kept within −30 … +20 dB.
std::vector<double> gainsTowardsTarget(std::span<const double> db, std::size_t n,
                                       std::vector<double>& accumulatedDb, double step);

// The first `length` taps of the minimum-phase response whose magnitude is `gain` on bins
// 0 … n/2 of an n-point transform (n = plan.size()), by the real cepstrum.
std::vector<double> minimumPhase(std::span<const double> gain, const fftPlan& plan,
                                 std::size_t length);

}  // namespace valix
