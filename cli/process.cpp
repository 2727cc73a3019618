#include "cli/process.h"

#include <sys/stat.h>

#include <iostream>
#include <optional>

#include "audio/read.h"
#include "audio/sourceRate.h"
#include "audio/writeWAV.h"
#include "cli/loudnessLine.h"
#include "cli/progressLine.h"
#include "pipeline/level.h"
#include "pipeline/render.h"

namespace valix {

namespace {

constexpr int consoleBits = 24;

// True when both paths exist and name the same file, however they are spelled.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string outputPath(const std::string& input, const std::string& mode) {
  const auto separator = input.find_last_of("/\\");
  const auto dot = input.find_last_of('.');
  const bool hasExtension =
      dot != std::string::npos && (separator == std::string::npos || dot > separator);
  return input.substr(0, hasExtension ? dot : input.size()) + "_" + mode + ".wav";
}

status process(const std::string& path, const std::string& mode, opts o,
               const loudnessChoice& level) {
  auto track = read(path);
  if (!track) return std::unexpected(track.error());
  if (auto rate = checkSourceRate(track->rateHz); !rate) return rate;
  // Only a terminal sees the progress line; a pipe or a log gets the same bytes as ever.
  std::optional<progressLine> line;
  if (stderrIsTerminal()) line.emplace(path, mode);
  auto rendered = render(track->rateHz, mode, track->x, o, line ? &*line : nullptr);
  if (line) line->clear();
  if (!rendered) return std::unexpected(rendered.error());
  const std::string out = o.out.empty() ? outputPath(path, mode) : o.out;
  if (sameFile(path, out)) return fail("la sortie écraserait le fichier d'entrée");
  // Measured only when asked: the default output costs nothing more and stays as it was.
  std::optional<levelled> reached;
  if (level.show || level.targetLufs) {
    auto measured = setLevel(track->rateHz, *rendered, level.targetLufs);
    if (!measured) return std::unexpected(measured.error());
    reached = *measured;
    if (level.targetLufs) track->meta.gain = gainTagsOf(*reached);
  }
  if (auto written = writeWAVFile(out, track->rateHz, consoleBits, *rendered, track->meta);
      !written)
    return written;
  std::cout << "Créé : " << out << std::endl;
  if (level.show) std::cout << loudnessLine(*reached) << std::endl;
  return {};
}

}  // namespace valix
