/*
 * Turns a SOFA file, given as bytes or as a path, into one shared read-only set. Both loaders hand
 * the reader's result to a single conversion, which stops at the first failure and otherwise
 * derives the set using every processor.
 */
#include "spatial/sofaSet.h"

#include <filesystem>
#include <utility>

#include "dsp/workers.h"
#include "spatial/deriveSet.h"
#include "spatial/sofaFile.h"

namespace valix {

namespace {

// A read or derive failure is passed back unchanged, so the reader's refusal message reaches the
// caller.
result<std::shared_ptr<const sofaSet>> converted(result<measuredSet> measured, std::string name) {
  if (!measured) return std::unexpected(measured.error());
  auto derived = deriveSet(*measured, false, processorCount());
  if (!derived) return std::unexpected(derived.error());
  return std::make_shared<const sofaSet>(
      sofaSet{std::move(name), measured->directions(), measured->rateHz, std::move(derived->set)});
}

}  // namespace

result<std::shared_ptr<const sofaSet>> loadSOFA(std::span<const unsigned char> bytes,
                                                std::string name) {
  return converted(readSOFAApart(bytes), std::move(name));
}

result<std::shared_ptr<const sofaSet>> loadSOFAFile(const std::string& path) {
  // The display name is the last path component, e.g. "/x/tete.sofa" gives "tete.sofa".
  return converted(readSOFAFile(path), std::filesystem::path(path).filename().string());
}

std::string hrtfLabel(const sofaSet* set) {
  if (!set) return "KEMAR intégré";
  return set->name + " (" + std::to_string(set->directions) + " directions, " +
         std::to_string(set->rateHz) + " Hz)";
}

}  // namespace valix
