#include "cli/process.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <optional>

#include "analysis/reference.h"
#include "audio/read.h"
#include "cli/progressLine.h"
#include "pipeline/loudnessLine.h"
#include "pipeline/windowRender.h"

namespace valix {

namespace {

// True when both paths exist and name the same file, however they are spelled.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The source's A as the page takes it from a measurement: the measured A to a tenth of a
// hertz, nothing when the measure is weak.
std::optional<double> measuredA(const decoded& track) {
  const refResult pitch = reference(track.rateHz, track.x);
  if (pitch.Level == "faible") return std::nullopt;
  return std::round(pitch.La * 10) / 10;
}

// The tuning shift for the file: the ratio given, or the named tuning's from the A given or
// measured. A weak measure counts as 440 Hz, as in the Studio, or leaves the pitch alone, as the
// Dream Machine does, saying so.
result<double> tuningShift(const consoleOpts& o, const decoded& track) {
  if (!o.tuning) return o.ratio;
  std::optional<double> la = o.laHz ? o.laHz : measuredA(track);
  if (!la && o.weakKeepsPitch) {
    std::cout << "Accord de cette musique non mesurable de façon fiable : hauteur d'origine "
                 "conservée."
              << std::endl;
    return 1.0;
  }
  return tuningRatio(*o.tuning, la.value_or(440));
}

}  // namespace

std::optional<std::string> extensionFormat(const std::string& path) {
  std::string extension(pathExtension(path));
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* format : {"wav", "flac", "mp3"}) {
    if (extension == std::string(".") + format) return format;
  }
  return std::nullopt;
}

std::string outputFormat(const consoleOpts& o, const std::string& input) {
  if (!o.format.empty()) return o.format;
  if (auto named = extensionFormat(o.out)) return *named;
  if (o.formatFromInput) return extensionFormat(input).value_or("mp3");
  return "wav";
}

std::string outputPath(const std::string& input, const std::string& mode,
                       const std::string& format) {
  const auto extension = pathExtension(input);
  return input.substr(0, input.size() - extension.size()) + "_" + mode + "." + format;
}

renderRequest consoleRequest(const consoleOpts& o, const std::string& mode, double ratio) {
  const std::string format = outputFormat(o);
  renderRequest r;
  r.settings = o.engine;
  r.bassDb = o.bassDb;
  r.trebleDb = o.trebleDb;
  r.mode = mode;
  r.bits = o.bits;
  r.rateHz = o.rateHz;
  r.excerpt = o.excerpt;
  r.ratio = ratio;
  if (!o.excerpt) r.durationSeconds = o.durationSeconds;
  r.binaural = o.binaural;
  r.background = o.background;
  r.flac = format == "flac";
  if (format == "mp3") {
    // As the page's export: 16-bit samples, at 44.1 or 48 kHz.
    r.mp3 = true;
    r.bits = 16;
    r.mp3Kbps = o.kbps;
  }
  r.speakers = o.irs;
  r.checks = false;
  r.loudness = o.showLoudness;
  r.targetLufs = o.targetLufs;
  return r;
}

status process(const std::string& path, const std::string& mode, consoleOpts o,
               const std::string& shownAs, const batchClock* batch) {
  // Measuring the source's A takes the whole track; a render alone reads a WAV where it lies.
  const bool measuresA = o.tuning && !o.laHz;
  auto track = measuresA ? read(path) : openTrack(path);
  if (!track) return std::unexpected(track.error());
  const auto ratio = tuningShift(o, *track);
  if (!ratio) return std::unexpected(ratio.error());
  o.format = outputFormat(o, path);
  const renderRequest request = consoleRequest(o, mode, *ratio);

  // Only a terminal sees the progress line; a pipe or a log gets the same bytes as ever.
  std::optional<progressLine> line;
  if (stderrIsTerminal()) line.emplace(shownAs.empty() ? path : shownAs, mode, batch);
  progress* sink = line ? &*line : nullptr;
  auto finish = [&line](status s) {
    if (line) line->clear();
    return s;
  };
  auto rendered = renderTrack(request, std::move(*track), sink);
  if (!rendered) return finish(std::unexpected(rendered.error()));
  const std::string out =
      o.out.empty() ? outputPath(path, o.nameTag.empty() ? mode : o.nameTag, o.format) : o.out;
  if (sameFile(path, out)) return finish(fail("la sortie écraserait le fichier d'entrée"));
  if (auto written = writeRendered(request, *rendered, out, sink); !written)
    return finish(std::unexpected(written.error()));
  finish({});
  std::cout << "Créé : " << out << std::endl;
  if (o.showLoudness) std::cout << loudnessLine(rendered->level) << std::endl;
  return {};
}

}  // namespace valix
