#include "pipeline/windowRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "analysis/activity.h"
#include "analysis/beats.h"
#include "analysis/findTone.h"
#include "analysis/fit.h"
#include "analysis/reference.h"
#include "analysis/toneControls.h"
#include "audio/heldCopy.h"
#include "audio/sourceRate.h"
#include "audio/writeFLAC.h"
#include "audio/writeMP3.h"
#include "audio/writeWAV.h"
#include "dsp/resample.h"
#include "dsp/workers.h"
#include "pipeline/limits.h"
#include "pipeline/render.h"

namespace valix {

namespace {

// The largest track is measured at the larger of its requested rate and 48 kHz: 130 minutes
// at 48 kHz, hence 65 minutes at 96 kHz.
constexpr double limitRateHz = 48000;
constexpr double maxScaledFrames = maxTrackSeconds * limitRateHz;
constexpr const char* tooLongAt96kHz = "fichier trop long pour du 96 kHz : choisissez 48 kHz";
constexpr double excerptSeconds = 30;
// The tuning shift resamples between this rate and ratio times it.
constexpr long long tuningBaseHz = 1000000;

void resampleBoth(stereo& track, long long fromHz, long long toHz, progress* sink) {
  const resampler convert(fromHz, toHz);
  for (auto& channel : track.ch)
    channel = convert(channel, processorCount(), {sink, "rééchantillonnage"});
}

// 30 seconds from a third of the way in, or the last 30 seconds of a track under 45 seconds;
// copied out so that the rest of the track can be freed.
void cutExcerpt(stereo& track, int sourceHz) {
  auto length = static_cast<std::size_t>(excerptSeconds * sourceHz);
  std::size_t frames = track.frames();
  if (frames <= length) return;
  std::size_t start = std::min(frames / 3, frames - length);
  stereo excerpt;
  for (int c = 0; c < 2; ++c) {
    auto from = track.ch[c].begin() + static_cast<std::ptrdiff_t>(start);
    excerpt.ch[c].assign(from, from + static_cast<std::ptrdiff_t>(length));
  }
  track = std::move(excerpt);
}

// The output rate: the requested one, with the limits of a later MP3 export (44.1 or 48 kHz
// at most); 0 keeps the source rate.
long long outputRate(const renderRequest& r, int sourceHz) {
  long long rateHz = r.rateHz;
  if (rateHz == 0 && r.mp3 && sourceHz != 44100 && sourceHz != 48000) rateHz = 44100;
  if (r.mp3 && rateHz > 48000) rateHz = 48000;
  return rateHz == 0 ? sourceHz : rateHz;
}

// A track of `seconds` measured at the larger of the requested rate and 48 kHz.
status checkScaledLength(double seconds, long long requestedHz) {
  if (seconds * std::max(static_cast<double>(requestedHz), limitRateHz) > maxScaledFrames) {
    return fail(tooLongAt96kHz);
  }
  return {};
}

// The result's A, with its grade as a score, into `check`.
void measureA(int rateHz, const stereo& result, report& check) {
  const refResult pitch = reference(rateHz, result);
  check.La = pitch.La;
  check.LaConf = levelScore(pitch.Level);
}

// Whether the result is final as rendered: no beat or tone is mixed in after it, no target's
// gain scales it. Its A, which only reads it, is then measured beside the write, on the core
// that the write leaves free, instead of before it.
bool finalAsRendered(const renderRequest& r) {
  return !r.binaural && !r.background && !r.targetLufs;
}

}  // namespace

status checkRenderLength(std::size_t frames, int sourceHz, long long requestedHz) {
  const double seconds = static_cast<double>(frames) / sourceHz;
  if (beyondTrackLimit(seconds)) {
    char message[160];
    std::snprintf(message, sizeof message, "fichier trop long : %.1f minutes (%d maximum)",
                  seconds / 60, maxTrackMinutes);
    return fail(message);
  }
  return checkScaledLength(seconds, requestedHz);
}

result<renderedTrack> renderTrack(const renderRequest& request, decoded input, progress* sink) {
  const int sourceHz = input.rateHz;
  stereo track = std::move(input.x);
  std::shared_ptr<const frameSource> stream = std::move(input.stream);
  if (auto rate = checkSourceRate(sourceHz); !rate) return std::unexpected(rate.error());
  const std::size_t frames = stream ? stream->frames() : track.frames();
  if (auto length = checkRenderLength(frames, sourceHz, request.rateHz); !length) {
    return std::unexpected(length.error());
  }
  const long long rateHz = outputRate(request, sourceHz);
  // The steps before the render work on the whole track: a file that is read where it lies is
  // then brought into memory; without them the render reads it stretch by stretch.
  if (stream &&
      (request.excerpt || request.ratio != 1 || rateHz != sourceHz || request.durationSeconds)) {
    auto held = heldCopy(*stream);
    if (!held) return std::unexpected(held.error());
    track = std::move(*held);
    stream.reset();
  }

  if (request.excerpt) cutExcerpt(track, sourceHz);
  // Played at the unchanged source rate, the track then sounds `ratio` times higher.
  if (request.ratio != 1) {
    resampleBoth(track, std::llround(tuningBaseHz * request.ratio), tuningBaseHz, sink);
  }
  if (rateHz != sourceHz) resampleBoth(track, sourceHz, rateHz, sink);
  const int outHz = static_cast<int>(rateHz);
  if (request.durationSeconds) {
    // The fitted track is bounded like the source, before it is allocated.
    if (auto length = checkScaledLength(*request.durationSeconds, request.rateHz); !length) {
      return std::unexpected(length.error());
    }
    // The render reads the fitted frames as it goes: the fitted track never exists whole.
    stream = std::make_shared<fittedTrack>(outHz, *request.durationSeconds, std::move(track));
    track = stereo{};
  }

  result<stereo> rendered =
      stream ? render(outHz, request.mode, *stream, request.settings, request.speakers, sink)
             : render(outHz, request.mode, track, request.settings, request.speakers, sink);
  track = stereo{};
  stream.reset();
  if (!rendered) return std::unexpected(rendered.error());
  renderedTrack t;
  t.out = std::move(*rendered);
  t.rateHz = outHz;
  t.sourceHz = sourceHz;

  tone(outHz, request.bassDb, request.trebleDb, t.out);
  // The A is measured before any beat or tone is mixed in.
  if (request.checks && !finalAsRendered(request)) measureA(outHz, t.out, t.check);
  if (const auto& b = request.binaural) {
    addBeats(outHz, b->carrierHz, b->beatHz, b->level, t.out);
    t.tones.push_back({"Binaural, oreille gauche", 0, b->carrierHz});
    t.tones.push_back({"Binaural, oreille droite", 1, b->carrierHz + b->beatHz});
  }
  if (const auto& b = request.background) {
    addBeats(outHz, b->carrierHz, 0, b->level, t.out);
    t.tones.push_back({"Fréquence de fond", 0, b->carrierHz});
  }

  // Without a target the measure only reads the result: a window render then takes it beside
  // the write.
  if (request.targetLufs || (request.loudness && !request.checks)) {
    result<levelled> level = setLevel(outHz, t.out, request.targetLufs);
    if (!level) return std::unexpected(level.error());
    t.level = *level;
  }
  t.meta = std::move(input.meta);
  if (request.targetLufs) t.meta.gain = gainTagsOf(t.level);
  return t;
}

result<std::vector<std::uint8_t>> writeRendered(const renderRequest& request, renderedTrack& track,
                                                const std::string& path, progress* sink) {
  const auto write = [&]() -> status {
    if (request.mp3Kbps)
      return writeMP3File(path, track.rateHz, request.mp3Kbps, track.out, track.meta, sink);
    if (request.flac)
      return writeFLACFile(path, track.rateHz, request.bits, track.out, track.meta, sink);
    return writeWAVFile(path, track.rateHz, request.bits, track.out,
                        request.mp3 ? tags{} : track.meta);
  };
  if (!request.checks) {
    if (status written = write(); !written) return std::unexpected(written.error());
    return std::vector<std::uint8_t>{};
  }
  // The checks only read the result, as the write does: they run beside it, and their answers
  // are kept only once the file is written. They run one after another on one thread, each on
  // the workers within: the write then shares the processors with one check at a time, and the
  // activity bytes, which come first, follow one filter chain and take a single processor.
  status written;
  std::vector<std::uint8_t> bytes;
  std::vector<toneReading> readings(track.tones.size());
  report pitch;
  const bool measuresA = finalAsRendered(request);
  const bool measuresLevel = request.loudness && !request.targetLufs;
  result<levelled> level{};
  runRanges(2, 1, [&](std::size_t task, std::size_t) {
    if (task == 0) {
      written = write();
    } else {
      bytes = activity(track.rateHz, track.out);
      // The tones of one ear share its transform.
      for (int ear = 0; ear < 2; ++ear) {
        std::vector<double> hz;
        for (const wanted& w : track.tones)
          if (w.ear == ear) hz.push_back(w.hz);
        const std::vector<toneReading> found = findTones(track.out.ch[ear], track.rateHz, hz);
        for (std::size_t k = 0, i = 0; k < track.tones.size(); ++k)
          if (track.tones[k].ear == ear) readings[k] = found[i++];
      }
      if (measuresA) measureA(track.rateHz, track.out, pitch);
      if (measuresLevel) level = setLevel(track.rateHz, track.out, std::nullopt);
    }
  });
  if (!written) return std::unexpected(written.error());
  if (!level) return std::unexpected(level.error());
  if (measuresLevel) track.level = *level;
  if (measuresA) {
    track.check.La = pitch.La;
    track.check.LaConf = pitch.LaConf;
  }
  for (std::size_t k = 0; k < track.tones.size(); ++k) {
    const wanted& w = track.tones[k];
    track.check.Tones.push_back({w.name, w.hz, readings[k].hz, readings[k].db});
  }
  return bytes;
}

}  // namespace valix
