/*
 * Checks a run's whole plan of renderings before anything is written, refusing it when an output
 * would land on one of the run's inputs or on an output planned earlier. Paths are compared as
 * files, not as text.
 */
#include "cli/outputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace valix {

namespace {

// Identical device and inode decide when both paths exist. Otherwise the absolute, weakly
// canonical spellings must match, and an error resolving either path counts as different.
bool samePlace(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

status checkOutputs(const std::vector<planned>& renderings, const speakerFiles& irs) {
  std::vector<std::string> inputs;
  for (const planned& p : renderings) inputs.push_back(p.input);
  if (!irs.irG.empty()) inputs.push_back(irs.irG);
  if (!irs.irD.empty()) inputs.push_back(irs.irD);
  std::vector<std::string> earlier;
  for (const planned& p : renderings) {
    for (const std::string& input : inputs) {
      // The rendering's own input, as spelled, is skipped here. An output that is its own input is
      // left for process to refuse after rendering.
      if (input != p.input && samePlace(p.out, input))
        return fail("la sortie " + p.out + " écraserait un fichier d'entrée");
    }
    // Each output is compared with every output planned before it, so two renderings aimed at one
    // file are caught at the second.
    for (const std::string& before : earlier) {
      if (samePlace(p.out, before))
        return fail("la sortie " + p.out + " écraserait une sortie précédente");
    }
    earlier.push_back(p.out);
  }
  return {};
}

}  // namespace valix
