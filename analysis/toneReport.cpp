/*
 * Turns the render check records into JSON objects, keys in declaration order; a report embeds one
 * object per found tone, each built by the found overload.
 */
#include "analysis/toneReport.h"

namespace valix {

json toJSON(const found& f) {
  json j = json::object();
  j["name"] = f.Name;
  j["expected"] = f.Expected;
  j["measured"] = f.Measured;
  j["db"] = f.DB;
  return j;
}

json toJSON(const report& r) {
  json j = json::object();
  j["la"] = r.La;
  j["laConf"] = r.LaConf;
  if (r.Tones.empty()) {
    j["tones"] = nullptr;
    return j;
  }
  json tones = json::array();
  for (const found& f : r.Tones) tones.push_back(toJSON(f));
  j["tones"] = std::move(tones);
  return j;
}

}  // namespace valix
