#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/json.h"
#include "analysis/recommend.h"
#include "analysis/reference.h"
#include "audio/stereo.h"

namespace valix {

// Measures of a track and the settings they suggest. JSON keys, in this order: seconds, rate,
// level, crest, correlation, bass, treble, tempo, tempoConf, la, laConf, d3, d8, notes, hrtf,
// ref.
struct analysis {
  double Seconds = 0;          // frames / rate
  std::int64_t Rate = 0;       // Hz
  double Level = 0;            // RMS of both channels, dB relative to full scale
  double Crest = 0;            // peak over RMS, dB
  double Correlation = 0;      // normalised correlation of left and right, -1 … 1
  double Bass = 0;             // share of the mid signal's energy below 150 Hz
  double Treble = 0;           // share of the mid signal's energy above 4000 Hz
  double Tempo = 0;            // BPM, 0 when none was found
  double TempoConf = 0;        // 0 when none was found
  double La = 440;             // the track's A, Hz (Ref.La)
  double LaConf = 0;           // 1, 0.5 or 0 from Ref.Level
  settingTable D3;             // recommended 3D settings by page control
  settingTable D8;             // recommended 8D settings by page control
  std::vector<std::string> Notes;  // French explanations, one per decision
  bool HRTF = false;           // HRTF filtering recommended
  refResult Ref;               // the reference-pitch measurement

  // Fills D3, D8 (replaced by full tables), Notes (appended) and HRTF from Bass, Treble,
  // Correlation, Crest, Tempo and TempoConf.
  void recommend();
};

// Measures a track of rate rateHz (Hz) and recommends settings. Never fails; reads the track
// only, and holds no array of the track's length besides it.
analysis analyze(int rateHz, const stereo& track);

// The record as a JSON object, keys in declaration order (those of D3 and D8 ascending).
json toJSON(const analysis& a);

}  // namespace valix
