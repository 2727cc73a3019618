#include "analysis/reference.h"

refResult reference(int, const stereo&) { return {}; }

refResult estimate(const observations&, std::int64_t, int) { return {}; }

double levelScore(const std::string& level) {
  if (level == "bonne") return 1;
  if (level == "moyenne") return 0.5;
  return 0;
}

json toJSON(const refResult& r) {
  json j = json::object();
  j["la"] = r.La;
  j["level"] = r.Level;
  j["hz"] = r.Hz;
  j["presence"] = r.Presence;
  j["spread"] = r.Spread;
  j["varies"] = r.Varies;
  return j;
}
