/*
 * Reads a tuning request and turns it into a pitch ratio against the source's measured A.
 * parseTuning only records which note is moved and to what frequency. tuningRatio then scales that
 * note to the source's A, falling back to 440 Hz outside 415..466 Hz, and divides.
 */
#include "pipeline/tuning.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "pipeline/settingText.h"

namespace valix {

namespace {

constexpr double concertAHz = 440;
constexpr double concertCHz = 523.251;  // the C a sixth above A = 440, equal-tempered
constexpr double lowestBaseHz = 415;    // a semitone below 440, roughly
constexpr double highestBaseHz = 466;   // a semitone above
constexpr double lowestRatio = 0.8;
constexpr double highestRatio = 1.25;
constexpr std::array<double, 9> solfeggioHz = {174, 285, 396, 417, 528, 639, 741, 852, 963};

constexpr const char* refusal =
    "réglage invalide : --accord (432, La=432, Do=528 ou solfeggio=528 ; solfeggio : 174, 285, "
    "396, 417, 528, 639, 741, 852 ou 963)";

std::string whole(double hz) { return std::to_string(static_cast<long long>(hz)); }

}  // namespace

result<tuningTarget> parseTuning(std::string_view text) {
  tuningTarget t;
  std::string_view number = text;
  if (text.starts_with("La=")) {
    number = text.substr(3);
  } else if (text.starts_with("Do=")) {
    number = text.substr(3);
    t.onC = true;
  } else if (text.starts_with("solfeggio=")) {
    number = text.substr(10);
    t.solfeggio = true;
  }
  const auto hz = parseNumber(number);
  // Zero, negative, infinite and NaN frequencies are refused with the same message as an
  // unreadable one.
  if (!hz || !std::isfinite(*hz) || *hz <= 0) return fail(refusal);
  // The match is exact on the parsed value, so "528.0" passes while "528.5" does not.
  if (t.solfeggio && std::ranges::find(solfeggioHz, *hz) == solfeggioHz.end()) return fail(refusal);
  t.hzTarget = *hz;
  return t;
}

double tuningBase(double laHz) {
  return laHz >= lowestBaseHz && laHz <= highestBaseHz ? laHz : concertAHz;
}

result<double> tuningRatio(const tuningTarget& target, double laHz) {
  const double base = tuningBase(laHz);
  if (target.solfeggio) {
    // The equal-tempered note nearest to the frequency, at A = 440, lands exactly on it.
    const double semitones = std::round(12 * std::log2(target.hzTarget / concertAHz));
    const double noteHz = concertAHz * std::exp2(semitones / 12);
    return target.hzTarget / noteHz * concertAHz / base;
  }
  const double noteHz = (target.onC ? concertCHz : concertAHz) * base / concertAHz;
  const double ratio = target.hzTarget / noteHz;
  // At base 440, La=432 gives 0.9818 and passes; the A limits are ceil(352) = 352 and floor(550) =
  // 550 Hz.
  if (ratio < lowestRatio || ratio > highestRatio) {
    return fail("fréquence hors limites : entre " + whole(std::ceil(noteHz * lowestRatio)) +
                " et " + whole(std::floor(noteHz * highestRatio)) + " Hz");
  }
  return ratio;
}

}  // namespace valix
