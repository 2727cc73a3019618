#pragma once
#include <optional>
#include <string>

#include "pipeline/renderRequest.h"
#include "pipeline/speakerFiles.h"
#include "pipeline/tuning.h"
#include "spatial/opts.h"

namespace valix {

// Everything the console's options set: the engines' settings, the window's other render
// settings, and what only the console has.
struct consoleOpts {
  std::string mode;     // "3d", "8d" or empty (both)
  std::string out;      // output path; empty derives it from the input
  speakerFiles irs;     // --ir-g and --ir-d; empty: the virtual room
  std::string hrtf;     // SOFA file of a measured set; empty: the embedded one
  opts engine = defaultOpts();

  std::string format;                     // "wav", "flac", "mp3"; empty: from -o, else WAV
  int bits = 24;                          // 16 or 24 (MP3 is always made from 16 bits)
  int kbps = 320;                         // MP3 bit rate
  long long rateHz = 0;                   // 0 keeps the source rate; else 44100, 48000, 96000
  double bassDb = 0;                      // bass and treble adjustment, dB
  double trebleDb = 0;
  double ratio = 1;                       // tuning shift, new pitch / old pitch
  std::optional<tuningTarget> tuning;     // a named tuning: the ratio is worked out per file
  std::optional<double> laHz;             // the sources' A for the named tuning; else measured
  bool excerpt = false;                   // 30 seconds only
  std::optional<double> durationSeconds;  // length of the result
  std::optional<addedTone> binaural;      // binaural beats
  std::optional<addedTone> background;    // background tone, beat 0
  bool showLoudness = false;              // --sonie: a line of figures after "Créé"
  std::optional<double> targetLufs;  // --lufs: a gain to this loudness instead of the 0.89 peak

  std::string outDir;  // folder of the results; empty: beside each file
  bool recursive = false;  // folder arguments take their sub-folders' files too

  std::string programme;         // --programme: the catalogue's name of the programme applied
  // The Dream Machine tab's three boxes, as the console sets them.
  bool programme432 = false;      // --programme-432: its music brought to A = 432 Hz
  bool programmeNoFit = false;    // --programme-sans-duree: the track keeps its own length
  bool programmeNoTone = false;   // --programme-sans-fond: no background tone
  bool weakKeepsPitch = false;   // a tuning whose A cannot be measured reliably changes nothing
  bool formatFromInput = false;  // without --format or -o: FLAC from FLAC, WAV from WAV, else MP3
  std::string nameTag;  // in the results' names instead of the mode

  std::string analyse;  // a file to analyse instead of rendering anything
  bool json = false;  // the analysis as the window's JSON record
};

}  // namespace valix
