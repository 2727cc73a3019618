#include "cli/scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "audio/writeMP3.h"
#include "cli/programmes.h"
#include "cli/usage.h"
#include "pipeline/limits.h"

namespace valix {

namespace {

// Parses a decimal number with a point as separator; the whole text must be the number.
// Infinities and not-a-number are refused: no field has a use for them, and a room level
// that is not a number would render garbage.
std::optional<double> parseNumber(std::string_view text) {
  // One sign at most: "+" is dropped, since from_chars takes only "-".
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports a value too small for a double like one too large, but only the large
    // one is refused: strtod gives the nearest small value for it and infinity for an overflow.
    // It reads the text the same way, since the program never leaves the "C" locale.
    value = std::strtod(std::string(text).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// A number as the messages write it: shortest form, point as separator.
std::string shown(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// Stores one option's value (empty for a switch) into the record, or refuses it.
using setter = std::function<status(consoleOpts&, const std::string& name, const std::string&)>;

struct option {
  std::string_view name;
  bool takesValue;
  setter set;
};

// Where a field of the table lives in the record.
double& at(consoleOpts& o, double opts::*f) { return o.engine.*f; }
double& at(consoleOpts& o, double consoleOpts::*f) { return o.*f; }
std::string& at(consoleOpts& o, std::string opts::*f) { return o.engine.*f; }
std::string& at(consoleOpts& o, std::string consoleOpts::*f) { return o.*f; }
std::string& at(consoleOpts& o, std::string speakerFiles::*f) { return o.irs.*f; }
bool& at(consoleOpts& o, bool opts::*f) { return o.engine.*f; }
bool& at(consoleOpts& o, bool consoleOpts::*f) { return o.*f; }

std::unexpected<error> refuse(const std::string& name, const std::string& range) {
  return fail("réglage invalide : " + name + " (" + range + ")");
}

// A number within [min, max], the window's range for the same setting.
result<double> boundedNumber(const std::string& name, const std::string& value, double min,
                             double max) {
  const auto v = parseNumber(value);
  if (!v) return fail("nombre invalide pour " + name);
  if (*v < min || *v > max) return refuse(name, shown(min) + " à " + shown(max));
  return *v;
}

// Any number, for the console's first options whose ranges are checked after the scan.
template <class member>
setter number(member f) {
  return [f](consoleOpts& o, const std::string& name, const std::string& value) -> status {
    const auto v = parseNumber(value);
    if (!v) return fail("nombre invalide pour " + name);
    at(o, f) = *v;
    return {};
  };
}

template <class member>
setter bounded(member f, double min, double max) {
  return [f, min, max](consoleOpts& o, const std::string& name, const std::string& value) {
    const auto v = boundedNumber(name, value, min, max);
    if (!v) return status(std::unexpected(v.error()));
    at(o, f) = *v;
    return status();
  };
}

// One of a few words, stored as given.
template <class member>
setter oneOf(member f, std::vector<std::string> words, std::string range) {
  return [f, words = std::move(words), range = std::move(range)](
             consoleOpts& o, const std::string& name, const std::string& value) {
    if (std::ranges::find(words, value) == words.end()) return status(refuse(name, range));
    at(o, f) = value;
    return status();
  };
}

template <class member>
setter text(member f) {
  return [f](consoleOpts& o, const std::string&, const std::string& value) {
    at(o, f) = value;
    return status();
  };
}

template <class member>
setter on(member f) {
  return [f](consoleOpts& o, const std::string&, const std::string&) {
    at(o, f) = true;
    return status();
  };
}

// Exactly as many numbers as ranges, separated by commas, each within its range.
std::optional<std::vector<double>> numberList(
    std::string_view value, std::initializer_list<std::pair<double, double>> ranges) {
  std::vector<double> numbers;
  for (const auto& [min, max] : ranges) {
    const auto comma = value.find(',');
    const bool last = numbers.size() + 1 == ranges.size();
    if (last != (comma == std::string_view::npos)) return std::nullopt;
    const auto v = parseNumber(value.substr(0, comma));
    if (!v || *v < min || *v > max) return std::nullopt;
    numbers.push_back(*v);
    if (!last) value.remove_prefix(comma + 1);
  }
  return numbers;
}

status setBeats(consoleOpts& o, const std::string& name, const std::string& value) {
  const auto v = numberList(value, {{50, 1000}, {0.5, 40}, {0, 0.3}});
  if (!v) return refuse(name, "porteuse 50 à 1000 Hz, écart 0.5 à 40 Hz, niveau 0 à 0.3");
  o.binaural = addedTone{(*v)[0], (*v)[1], (*v)[2]};
  return {};
}

status setBackground(consoleOpts& o, const std::string& name, const std::string& value) {
  const auto v = numberList(value, {{20, 2000}, {0, 0.3}});
  if (!v) return refuse(name, "fréquence 20 à 2000 Hz, niveau 0 à 0.3");
  o.background = addedTone{(*v)[0], 0, (*v)[1]};
  return {};
}

status setRate(consoleOpts& o, const std::string& name, const std::string& value) {
  if (value != "44100" && value != "48000" && value != "96000")
    return refuse(name, "44100, 48000 ou 96000");
  o.rateHz = std::stoll(value);
  return {};
}

status setBits(consoleOpts& o, const std::string& name, const std::string& value) {
  if (value != "16" && value != "24") return refuse(name, "16 ou 24");
  o.bits = value == "16" ? 16 : 24;
  return {};
}

status setKbps(consoleOpts& o, const std::string& name, const std::string& value) {
  for (int kbps : mp3Kbps) {
    if (value == std::to_string(kbps)) {
      o.kbps = kbps;
      return {};
    }
  }
  return refuse(name, "320, 256, 192 ou 128");
}

// A named tuning and a bare ratio replace each other, the last one given counting.
status setTuning(consoleOpts& o, const std::string&, const std::string& value) {
  auto target = parseTuning(value);
  if (!target) return std::unexpected(target.error());
  // Out of range for the A given, or for 440 until a file's A is measured: refused at once.
  if (auto ratio = tuningRatio(*target, o.laHz.value_or(440)); !ratio)
    return std::unexpected(ratio.error());
  o.tuning = *target;
  o.ratio = 1;
  return {};
}

status setRatio(consoleOpts& o, const std::string& name, const std::string& value) {
  const auto v = boundedNumber(name, value, 0.8, 1.25);
  if (!v) return std::unexpected(v.error());
  o.ratio = *v;
  o.tuning.reset();
  return {};
}

status setSourceA(consoleOpts& o, const std::string& name, const std::string& value) {
  const auto v = boundedNumber(name, value, 415, 466);
  if (!v) return std::unexpected(v.error());
  o.laHz = *v;
  return {};
}

status setDuration(consoleOpts& o, const std::string& name, const std::string& value) {
  const auto v = boundedNumber(name, value, 30, maxTrackSeconds);
  if (!v) return std::unexpected(v.error());
  o.durationSeconds = *v;
  return {};
}

status setTarget(consoleOpts& o, const std::string& name, const std::string& value) {
  const auto v = parseNumber(value);
  if (!v) return fail("nombre invalide pour " + name);
  o.targetLufs = *v;
  return {};
}

// A name of the catalogue, whatever its case and accents; an unknown one is refused with the
// closest names.
status setProgramme(consoleOpts& o, const std::string&, const std::string& value) {
  const programme* p = findProgramme(value);
  if (!p) {
    const auto near = nearestProgrammes(value);
    std::string names;
    for (std::size_t i = 0; i < near.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == near.size() ? " ou " : ", ") + ("« " + near[i] + " »");
    }
    return fail("programme inconnu : " + value + ". Vouliez-vous dire " + names +
                " ? (--programmes les liste tous)");
  }
  o.programme = p->name;
  return {};
}

const std::vector<option>& options() {
  static const std::vector<option> table = {
      // The console's first options, with their own ranges (checked once the scan is done).
      {"--mode", true, text(&consoleOpts::mode)},
      {"-o", true, text(&consoleOpts::out)},
      {"--ir-g", true, text(&speakerFiles::irG)},
      {"--ir-d", true, text(&speakerFiles::irD)},
      {"--hrtf", true, text(&consoleOpts::hrtf)},
      {"--dosage", true, number(&opts::mix)},
      {"--retard", true, number(&opts::delay)},
      {"--salle", true, number(&opts::room)},
      {"--tour", true, number(&opts::turn)},
      // 3D geometry.
      {"--distance", true, bounded(&opts::dist, 1, 6)},
      {"--ouverture", true, bounded(&opts::angle, 10, 130)},
      {"--hauteur", true, bounded(&opts::height, -30, 60)},
      {"--piece", true, bounded(&opts::size, 0, 1)},
      // 8D movement.
      {"--trajet", true,
       oneOf(&opts::path, {"sphere", "cercle", "huit", "vertical"},
             "sphere, cercle, huit ou vertical")},
      {"--sens", true, bounded(&opts::dir, -1, 1)},
      {"--ecart", true, bounded(&opts::spread, 0, 150)},
      {"--elevation", true, bounded(&opts::elev, 0, 80)},
      {"--contraste", true, bounded(&opts::contrast, 0, 1)},
      {"--graves", true, bounded(&opts::bass, 0, 300)},
      {"--dose8", true, bounded(&opts::wet, 0, 1)},
      {"--hrtf-off", false, on(&opts::noHRTF)},
      // Tuning, length and sound.
      {"--accord", true, setTuning},
      {"--la-origine", true, setSourceA},
      {"--ratio", true, setRatio},
      {"--duree", true, setDuration},
      {"--extrait", false, on(&consoleOpts::excerpt)},
      {"--graves-db", true, bounded(&consoleOpts::bassDb, -9, 9)},
      {"--aigus-db", true, bounded(&consoleOpts::trebleDb, -9, 9)},
      {"--battements", true, setBeats},
      {"--fond", true, setBackground},
      // The file written.
      {"--format", true, oneOf(&consoleOpts::format, {"wav", "flac", "mp3"}, "wav, flac ou mp3")},
      {"--frequence", true, setRate},
      {"--bits", true, setBits},
      {"--debit", true, setKbps},
      // Level (the target's range is checked once the scan is done).
      {"--lufs", true, setTarget},
      {"--sonie", false, on(&consoleOpts::showLoudness)},
      // Analysis instead of a rendering.
      {"--analyse", true, text(&consoleOpts::analyse)},
      {"--json", false, on(&consoleOpts::json)},
      // Dream Machine programmes.
      {"--programme", true, setProgramme},
      {"--programme-432", false, on(&consoleOpts::programme432)},
      {"--programme-sans-duree", false, on(&consoleOpts::programmeNoFit)},
      {"--programme-sans-fond", false, on(&consoleOpts::programmeNoTone)},
      // Batches.
      {"--sortie", true, text(&consoleOpts::outDir)},
      {"-r", false, on(&consoleOpts::recursive)},
  };
  return table;
}

}  // namespace

std::vector<std::string_view> optionNames() {
  std::vector<std::string_view> names;
  for (const option& o : options()) names.push_back(o.name);
  return names;
}

result<scanned> scan(const std::vector<std::string>& args, bool& plain, const consoleOpts& start) {
  scanned s;
  s.o = start;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-') {
      s.files.push_back(arg);
      continue;
    }
    plain = false;
    if (auto info = infoText(arg)) {
      s.info = std::move(*info);
      return s;
    }
    const auto known = std::ranges::find(options(), arg, &option::name);
    if (known == options().end() || (known->takesValue && i + 1 == args.size()))
      return fail("option inconnue ou sans valeur : " + arg);
    const std::string value = known->takesValue ? args[++i] : std::string();
    if (auto set = known->set(s.o, arg, value); !set) return std::unexpected(set.error());
  }
  return s;
}

}  // namespace valix
