#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/toneReport.h"
#include "audio/decoded.h"
#include "audio/error.h"
#include "audio/stereo.h"
#include "dsp/progress.h"
#include "pipeline/level.h"
#include "pipeline/renderRequest.h"

namespace valix {

// A window render once processed, before it is written.
struct renderedTrack {
  stereo out;
  int rateHz = 0;              // rate of the result
  int sourceHz = 0;            // rate of the decoded upload
  report check;                // the result's A and its tones (see renderTrack, writeRendered)
  std::vector<wanted> tones;   // the tones that were mixed in, in the order they are measured
  levelled level;              // the result's loudness, after the target's gain if any
  tags meta;                   // the upload's tags, and the level tags with a target
};

// The length limits of a render, checked against the rate asked in the request (before the
// MP3 limits): more than 130 minutes gives "fichier trop long : %.1f minutes (130 maximum)";
// more than 130 minutes' worth of frames at max(requestedHz, 48000) Hz, that is 65 minutes at
// 96 kHz, gives "fichier trop long pour du 96 kHz : choisissez 48 kHz".
status checkRenderLength(std::size_t frames, int sourceHz, long long requestedHz);

// The window's processing of a decoded upload: source rate and length checks, MP3 rate
// limits, excerpt, tuning shift, rate change, length fitting, render, bass and treble,
// reference pitch, binaural beats and background tone, then the level of the final mix
// (setLevel with the request's target). The reference pitch (the A in check) is measured here
// only when beats, a tone or a target's gain change the result afterwards; otherwise the
// result is final and writeRendered measures it. Likewise the loudness without a target: here
// when the request asks for no checks, else by writeRendered. Fails with the first step's message.
// Reports the rate changes and the render's phases to `sink`. An input read where it lies
// (decoded::stream) stays there through the render unless an excerpt, a tuning shift, a rate change
// or a length fit needs it whole; a failure to read it gives its own message.
result<renderedTrack> renderTrack(const renderRequest& request, decoded input,
                                  progress* sink = nullptr);

// Writes the result to `path` (MP3 or FLAC when the request asks for it, else WAV, at its depth)
// with track.meta. The checks (the activity bytes, the added tones measured into track.check,
// and the A and the loudness when renderTrack left them to the write) only read the result and
// run beside the write; they are kept only when the file is written.
// A WAV meant for the page's MP3 export gets no tags: the MP3 made from it gets them instead
// (writeMP3FromWAV). Returns the activity bytes of the result (none when the request asks for no
// checks). Reports the FLAC and MP3 encodings to `sink`.
result<std::vector<std::uint8_t>> writeRendered(const renderRequest& request, renderedTrack& track,
                                                const std::string& path, progress* sink = nullptr);

}  // namespace valix
