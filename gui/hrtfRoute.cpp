#include "gui/hrtfRoute.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#include "analysis/json.h"
#include "gui/byteSize.h"
#include "gui/query.h"
#include "gui/replies.h"
#include "spatial/sofaRead.h"
#include "spatial/sofaSet.h"

namespace valix {

namespace {

// The name shown for the set: the page sends the file's own name; only its last component is
// kept, and a set sent without one is still named.
std::string setName(const httplib::Request& req) {
  std::string name = std::filesystem::path(firstValue(req, "nom")).filename().string();
  return name.empty() ? "jeu.sofa" : name;
}

}  // namespace

void handleHRTF(guiState& state, const httplib::Request& req, httplib::Response& res,
                bodySource& body) {
  auto bytes = readBody(body, maxSOFABytes);
  if (!bytes) {
    const auto refusal = sofaRefusal("fichier trop gros (" + byteSize(maxSOFABytes) + " maximum)");
    return plainError(res, 400, refusal.error().message);
  }
  auto set = loadSOFA(*bytes, setName(req));
  if (!set) return plainError(res, 400, set.error().message);

  json answer;
  answer["nom"] = (*set)->name;
  answer["directions"] = (*set)->directions;
  answer["rate"] = (*set)->rateHz;
  answer["libelle"] = hrtfLabel(set->get());
  {
    std::lock_guard lock(state.hrtfLock);
    state.hrtf = std::move(*set);
  }
  res.set_content(jsonText(answer), "application/json");
}

}  // namespace valix
