#include "cli/process.h"

#include <sys/stat.h>

#include <iostream>
#include <optional>

#include "audio/read.h"
#include "audio/sourceRate.h"
#include "audio/writeWAV.h"
#include "cli/progressLine.h"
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

status process(const std::string& path, const std::string& mode, consoleOpts o) {
  const auto track = read(path);
  if (!track) return std::unexpected(track.error());
  if (auto rate = checkSourceRate(track->rateHz); !rate) return rate;
  // Only a terminal sees the progress line; a pipe or a log gets the same bytes as ever.
  std::optional<progressLine> line;
  if (stderrIsTerminal()) line.emplace(path, mode);
  const auto rendered =
      render(track->rateHz, mode, track->x, o.engine, o.irs, line ? &*line : nullptr);
  if (line) line->clear();
  if (!rendered) return std::unexpected(rendered.error());
  const std::string out = o.out.empty() ? outputPath(path, mode) : o.out;
  if (sameFile(path, out)) return fail("la sortie écraserait le fichier d'entrée");
  if (auto written = writeWAVFile(out, track->rateHz, consoleBits, *rendered); !written)
    return written;
  std::cout << "Créé : " << out << std::endl;
  return {};
}

}  // namespace valix
