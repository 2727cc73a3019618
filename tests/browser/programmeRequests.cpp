// Reads the page's render queries for Dream Machine programmes, one line each on standard
// input: the programme's name, the input file's name and the query, separated by tabs. For
// each, builds the request that the console makes for --programme with that file and compares
// every setting that the render of its mode uses.
// Prints one line per difference and a last line with the count of programmes that agree;
// exits with 1 when anything differs. The browser test of the Dream Machine runs it.
#include <charconv>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/process.h"
#include "cli/programmes.h"
#include "cli/run.h"

using namespace valix;

namespace {

std::string number(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string tone(const std::optional<addedTone>& t) {
  return t ? number(t->carrierHz) + "," + number(t->beatHz) + "," + number(t->level) : "aucun";
}

// The settings that reach the render of the request's mode: the other mode's are never read.
std::map<std::string, std::string> used(const renderRequest& r) {
  const opts& e = r.settings;
  std::map<std::string, std::string> s = {
      {"mode", r.mode},
      {"salle", number(e.room)},
      {"hrtf", e.noHRTF ? "0" : "1"},
      {"eqg", number(r.bassDb)},
      {"eqa", number(r.trebleDb)},
      {"bits", std::to_string(r.bits)},
      {"rate", std::to_string(r.rateHz)},
      {"flac", r.flac ? "1" : "0"},
      {"mp3", r.mp3 ? "1" : "0"},
      {"extrait", r.excerpt ? "1" : "0"},
      {"ratio", number(r.ratio)},
      {"duree", r.durationSeconds ? number(*r.durationSeconds) : "aucune"},
      {"battements", tone(r.binaural)},
      {"fond", tone(r.background)},
  };
  if (r.mode == "3d") {
    s.merge(std::map<std::string, std::string>{{"dosage", number(e.mix)},
                                               {"retard", number(e.delay)},
                                               {"angle", number(e.angle)},
                                               {"hauteur", number(e.height)},
                                               {"distance", number(e.dist)},
                                               {"piece", number(e.size)}});
  } else {
    s.merge(std::map<std::string, std::string>{{"tour", number(e.turn)},
                                               {"sens", number(e.dir)},
                                               {"graves", number(e.bass)},
                                               {"dose8", number(e.wet)},
                                               {"ecart", number(e.spread)},
                                               {"elevation", number(e.elev)},
                                               {"contraste", number(e.contrast)},
                                               {"trajet", e.path}});
  }
  return s;
}

std::map<std::string, std::string> queryKeys(const std::string& query) {
  std::map<std::string, std::string> keys;
  std::istringstream in(query);
  for (std::string pair; std::getline(in, pair, '&');) {
    const auto equals = pair.find('=');
    keys[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
  }
  return keys;
}

}  // namespace

int main() {
  int agreeing = 0, differences = 0;
  for (std::string line; std::getline(std::cin, line);) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() != 3) {
      std::cout << "ligne illisible : " << line << "\n";
      ++differences;
      continue;
    }
    const std::string& name = fields[0];
    const auto keys = queryKeys(fields[2]);
    const auto page = parseRenderRequest([&keys](const std::string& key) {
      const auto found = keys.find(key);
      return found == keys.end() ? std::string() : found->second;
    });
    bool plain = true;
    auto console = scanWithProgramme({"--programme", name, fields[1]}, plain);
    if (!page || !console) {
      std::cout << name << " : " << (page ? console.error().message : page.error().message) << "\n";
      ++differences;
      continue;
    }
    consoleOpts& o = console->o;
    o.format = outputFormat(o, fields[1]);
    const auto theirs = used(*page);
    const auto ours = used(consoleRequest(o, o.mode, 1));
    bool same = true;
    for (const auto& [key, value] : ours) {
      if (theirs.at(key) == value) continue;
      std::cout << name << " : " << key << " " << value << " / page " << theirs.at(key) << "\n";
      same = false;
    }
    if (same)
      ++agreeing;
    else
      ++differences;
  }
  std::cout << agreeing << " programmes identiques\n";
  return differences == 0 ? 0 : 1;
}
