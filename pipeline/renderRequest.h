#pragma once
#include <optional>
#include <string>

#include "audio/error.h"
#include "pipeline/settingText.h"
#include "pipeline/speakerFiles.h"
#include "spatial/opts.h"

namespace valix {

// A sine pair mixed into the result: carrierHz in the left ear, carrierHz + beatHz in the
// right; a beat of 0 gives one tone in both ears. level is a fraction of full scale.
struct addedTone {
  double carrierHz = 0;
  double beatHz = 0;
  double level = 0;
};

// Every setting of one window render, checked in full before the upload is read.
struct renderRequest {
  opts settings;                          // the fourteen bounded settings, path and noHRTF
  double bassDb = 0;                      // bass and treble adjustment, dB
  double trebleDb = 0;
  std::string mode;                       // "3d" or "8d"
  int bits = 24;                          // 16 or 24
  long long rateHz = 0;                   // 0 keeps the source rate; else 44100, 48000, 96000
  bool mp3 = false;                       // the result will be exported as MP3 later
  bool excerpt = false;                   // 30 seconds only
  double ratio = 1;                       // tuning shift, new pitch / old pitch
  std::optional<double> durationSeconds;  // length of the result; never with an excerpt
  std::optional<addedTone> binaural;      // binaural beats
  std::optional<addedTone> background;    // background tone, beat 0
  bool flac = false;                      // FLAC result instead of WAV
  int mp3Kbps = 0;                        // MP3 result at this bit rate (kb/s) instead; 0: none
  speakerFiles speakers;                  // the console's own 3D responses; the window has none
  bool ownHRTF = false;  // jeu=1: the measured set the window loaded instead of the embedded one
  bool checks = true;                     // the page's checks of the result: its A, its added
                       // tones, its activity bytes; the console shows none
  std::optional<double> targetLufs;       // loudness target instead of the 0.89 peak
  bool loudness = false;                  // measure the result's loudness (always with a target)
};

// Reads and checks every setting of a render in the order that decides which one is
// reported: the fourteen bounded settings, hrtf and jeu, eqg then eqa, trajet, mode and rate,
// ratio, duree, the beats, the background tone, the loudness target (lufs, -30 to -5 LUFS, none
// when empty). The window measures every result's loudness. Fails with the first refusal's
// message.
result<renderRequest> parseRenderRequest(const settingLookup& value);

}  // namespace valix
