#include "cli/programmes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <regex>
#include <tuple>

extern "C" const unsigned char valixProgrammes[];
extern "C" const unsigned long valixProgrammes_size;

namespace valix {

namespace {

// A family's settings, in the page's units (percentages, degrees, metres, milliseconds).
struct family {
  std::string mode;    // "3d" or "8d"
  std::string trajet;  // 8D path
  std::string title;
  double niveauPct = 0;  // beat volume
  double bassDb = 0, trebleDb = 0;
  std::optional<addedTone> background;
  std::map<std::string, double> fx;
};

struct catalogue {
  double carrierHz = 0;
  std::map<std::string, family> families;
  std::vector<std::string> categories;
  std::vector<programme> programmes;
};

// The file is part of the executable and checked by the tests: a fault in it is a build fault,
// so reading it has no error to report.
catalogue readCatalogue() {
  const auto data = nlohmann::json::parse(valixProgrammes, valixProgrammes + valixProgrammes_size);
  catalogue c;
  c.carrierHz = data.at("carrierHz").get<double>();
  for (const auto& [key, f] : data.at("families").items()) {
    family& out = c.families[key];
    out.mode = f.at("mode").get<std::string>();
    out.trajet = f.value("trajet", "");
    out.title = f.at("title").get<std::string>();
    out.niveauPct = f.at("niveau").get<double>();
    out.bassDb = f.at("tone").at(0).get<double>();
    out.trebleDb = f.at("tone").at(1).get<double>();
    if (const auto& bg = f.at("bg"); !bg.is_null())
      out.background = addedTone{bg.at(0).get<double>(), 0, bg.at(1).get<double>() / 100};
    out.fx = f.at("fx").get<std::map<std::string, double>>();
  }
  for (const auto& category : data.at("categories")) {
    const std::string name = category.at("name").get<std::string>();
    c.categories.push_back(name);
    for (const auto& p : category.at("programmes")) {
      c.programmes.push_back({name, p.at(0).get<std::string>(), p.at(1).get<std::string>(),
                              p.at(2).get<std::string>(), p.at(3).get<double>(),
                              p.at(4).get<std::string>(), p.size() > 5 && p.at(5).get<bool>()});
    }
  }
  return c;
}

const catalogue& theCatalogue() {
  static const catalogue c = readCatalogue();
  return c;
}

// The text's characters, as code points, in lower case and without the accents of the Latin-1
// letters (the only accented letters of the catalogue), so that "eveil" finds "Éveil".
std::u32string plain(std::string_view text) {
  // The base letter of U+00C0 to U+00FF; "*" for the two signs of that block.
  static constexpr std::string_view bases =
      "aaaaaaaceeeeiiiidnooooo*ouuuuytsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
      point =
          (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (point >= 0xC0 && point <= 0xFF && bases[point - 0xC0] != '*') point = bases[point - 0xC0];
    if (point >= 'A' && point <= 'Z') point += 'a' - 'A';
    out.push_back(point);
  }
  return out;
}

// The fewest letters to insert, remove or change to turn `typed` into `name`, or, with
// `anywhere`, into any stretch of `name`: "gama" is then one letter from every Gamma.
std::size_t editDistance(const std::u32string& typed, const std::u32string& name, bool anywhere) {
  std::vector<std::size_t> row(name.size() + 1);
  if (!anywhere) std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= typed.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= name.size(); ++j) {
      const std::size_t above = row[j];
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (typed[i - 1] == name[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return anywhere ? std::ranges::min(row) : row[name.size()];
}

// "5,5" for 5.5: numbers as the page shows them.
std::string frenchNumber(double v) {
  std::string text = std::to_string(std::round(v * 100) / 100);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  std::ranges::replace(text, '.', ',');
  return text;
}

}  // namespace

const std::vector<programme>& programmes() { return theCatalogue().programmes; }

const programme* findProgramme(std::string_view name) {
  const std::u32string wanted = plain(name);
  const auto& all = programmes();
  const auto found =
      std::ranges::find_if(all, [&](const programme& p) { return plain(p.name) == wanted; });
  return found == all.end() ? nullptr : &*found;
}

std::vector<std::string> nearestProgrammes(std::string_view name, std::size_t count) {
  const std::u32string wanted = plain(name);
  struct ranked {
    std::size_t within, whole;
    const programme* p;
  };
  std::vector<ranked> ranking;
  for (const programme& p : programmes()) {
    const std::u32string candidate = plain(p.name);
    // A stretch counts when at most a third of what was typed differs: beyond, any long name
    // holds something about as close.
    const std::size_t within = editDistance(wanted, candidate, true);
    ranking.push_back({within <= wanted.size() / 3 ? within : wanted.size(),
                       editDistance(wanted, candidate, false), &p});
  }
  std::ranges::stable_sort(ranking, [](const ranked& a, const ranked& b) {
    return std::tie(a.within, a.whole) < std::tie(b.within, b.whole);
  });
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::min(count, ranking.size()); ++i)
    names.push_back(ranking[i].p->name);
  return names;
}

double programmeSeconds(const programme& p) {
  static const std::regex minutes("(\\d+) min(?: (\\d+))?");
  std::smatch match;
  if (!std::regex_search(p.length, match, minutes)) return 0;
  return std::stod(match[1]) * 60 + (match[2].matched ? std::stod(match[2]) : 0);
}

std::string programmeTag(const programme& p) {
  // Every byte beyond ASCII belongs to an accented letter in the catalogue's names, so it stays.
  std::string kept;
  for (const char c : p.name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || std::isalnum(byte) || c == ' ' || c == '_' || c == '-') kept += c;
  }
  const auto first = kept.find_first_not_of(' ');
  const auto last = kept.find_last_not_of(' ');
  kept = first == std::string::npos ? "" : kept.substr(first, last - first + 1);
  std::string tag = "DM_";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] != ' ')
      tag += kept[i];
    else if (kept[i - 1] != ' ')
      tag += '-';
  }
  return tag;
}

consoleOpts withProgramme(const programme& p, programmeBoxes boxes, consoleOpts o) {
  const catalogue& c = theCatalogue();
  const family& f = c.families.at(p.family);
  const auto fx = [&f](const char* key) { return f.fx.at(key); };
  opts& e = o.engine;
  o.mode = f.mode;
  // The page sets the effect from the family's values in its units; the engines take fractions
  // where the page shows percentages.
  e.room = fx("salle") / 100;
  if (f.mode == "3d") {
    e.dist = fx("distance");
    e.angle = fx("angle");
    e.height = fx("hauteur");
    e.size = fx("piece") / 100;
    e.mix = fx("dosage") / 100;
    e.delay = fx("retard");
  } else {
    e.path = f.trajet;
    e.dir = 1;
    e.turn = fx("tour");
    e.wet = fx("dose8") / 100;
    e.spread = fx("ecart");
    e.elev = fx("elevation");
    e.contrast = fx("contraste") / 100;
    e.bass = fx("graves");
  }
  e.noHRTF = false;
  o.bassDb = std::clamp(f.bassDb, -9.0, 9.0);
  o.trebleDb = std::clamp(f.trebleDb, -9.0, 9.0);
  o.background = boxes.tone ? f.background : std::nullopt;
  o.binaural = addedTone{c.carrierHz, p.beatHz, f.niveauPct / 100};
  o.ratio = 1;
  o.tuning.reset();
  if (boxes.a432) {
    o.tuning = tuningTarget{432};
    o.weakKeepsPitch = true;
  }
  const double seconds = programmeSeconds(p);
  o.durationSeconds = boxes.fit && seconds > 0 ? std::optional(seconds) : std::nullopt;
  o.formatFromInput = true;
  o.nameTag = programmeTag(p);
  return o;
}

std::string programmeList() {
  const catalogue& c = theCatalogue();
  std::string text;
  for (const std::string& category : c.categories) {
    const auto count = std::ranges::count(c.programmes, category, &programme::category);
    text += (text.empty() ? "" : "\n") + category + " · " + std::to_string(count) + "\n";
    for (const programme& p : c.programmes) {
      if (p.category != category) continue;
      text += "  " + p.name + " · " + frenchNumber(p.beatHz) + " Hz · " +
              c.families.at(p.family).title + " · " + p.length + "\n";
    }
  }
  return text;
}

}  // namespace valix
