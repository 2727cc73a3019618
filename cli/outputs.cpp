#include "cli/outputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "cli/process.h"

namespace valix {

namespace {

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

status checkOutputs(const std::vector<std::string>& files, const std::vector<std::string>& modes,
                    const consoleOpts& o) {
  std::vector<std::string> inputs = files;
  if (!o.irs.irG.empty()) inputs.push_back(o.irs.irG);
  if (!o.irs.irD.empty()) inputs.push_back(o.irs.irD);
  std::vector<std::string> earlier;
  for (const std::string& file : files) {
    for (const std::string& mode : modes) {
      const std::string out = o.out.empty() ? outputPath(file, mode, outputFormat(o)) : o.out;
      for (const std::string& input : inputs) {
        if (input != file && samePlace(out, input))
          return fail("la sortie " + out + " écraserait un fichier d'entrée");
      }
      for (const std::string& before : earlier) {
        if (samePlace(out, before))
          return fail("la sortie " + out + " écraserait une sortie précédente");
      }
      earlier.push_back(out);
    }
  }
  return {};
}

}  // namespace valix
