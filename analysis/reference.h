#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/json.h"
#include "audio/stereo.h"

namespace valix {

// The measured tuning of a track. JSON keys, in this order: la, level, hz, presence, spread,
// varies. The default value is the answer when nothing could be measured.
struct refResult {
  double La = 440;               // the track's A, Hz
  std::string Level = "faible";  // "bonne", "moyenne" or "faible"
  double Hz = 0;                 // measured frequency of the leading steady note, Hz (0: none)
  double Presence = 0;           // share of the frames with peaks holding that note, 0 to 1
  double Spread = 0;             // interquartile range of that note's deviation, cents
  bool Varies = false;           // five-minute passages disagree by more than 7 cents
};

// One observation of a note in one analysis frame.
struct seen {
  double cents = 0;  // deviation from the equal-tempered note (A = 440 Hz), -50 … +50 cents
  double amp = 0;    // linear magnitude of the spectral peak
  int part = 0;      // index of the five-minute segment of the frame
};

// Observations by note number (semitones from A = 440 Hz), each list in frame order.
using observations = std::map<int, std::vector<seen>>;

// Measures the A of a track of rate rateHz (Hz). Never fails; at most 2000 transforms.
refResult reference(int rateHz, const stereo& track);

// Consensus of the steady notes among the observations of segment `part` (all when part < 0);
// frames is the number of analysed frames that presences are shares of. Varies stays false.
refResult estimate(const observations& seenByNote, std::int64_t frames, int part);

// 1, 0.5 or 0 for a level of "bonne", "moyenne" or "faible"; 0 for any other text.
double levelScore(const std::string& level);

// The record as a JSON object with its keys in declaration order.
json toJSON(const refResult& r);

}  // namespace valix
