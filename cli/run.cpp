#include "cli/run.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "cli/outputs.h"
#include "cli/process.h"
#include "cli/usage.h"
#include "pipeline/opts.h"
#include "spatial/sofaSet.h"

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

std::string* textField(opts& o, std::string_view name) {
  if (name == "--mode") return &o.mode;
  if (name == "-o") return &o.out;
  if (name == "--ir-g") return &o.irG;
  if (name == "--ir-d") return &o.irD;
  return nullptr;
}

double* numberField(opts& o, std::string_view name) {
  if (name == "--dosage") return &o.mix;
  if (name == "--retard") return &o.delay;
  if (name == "--salle") return &o.room;
  if (name == "--tour") return &o.turn;
  return nullptr;
}

struct scanned {
  opts o = defaultOpts();
  std::vector<std::string> files;
  std::string hrtf;  // SOFA file of the measured set to use instead of the embedded one
  std::string info;  // help or version asked for: print it and render nothing
};

result<scanned> scan(const std::vector<std::string>& args, bool& plain) {
  scanned s;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-') {
      s.files.push_back(arg);
      continue;
    }
    if (auto info = infoText(arg)) {
      plain = false;
      s.info = std::move(*info);
      return s;
    }
    std::string* text = arg == "--hrtf" ? &s.hrtf : textField(s.o, arg);
    double* number = numberField(s.o, arg);
    if ((!text && !number) || i + 1 == args.size()) {
      plain = false;
      return fail("option inconnue ou sans valeur : " + arg);
    }
    const std::string& value = args[++i];
    if (text) {
      *text = value;
    } else if (const auto parsed = parseNumber(value)) {
      *number = *parsed;
    } else {
      plain = false;
      return fail("nombre invalide pour " + arg);
    }
    plain = false;
  }
  return s;
}

status validate(const scanned& s) {
  const opts& o = s.o;
  if (s.files.empty()) return fail("aucun fichier donné");
  if (!o.mode.empty() && o.mode != "3d" && o.mode != "8d")
    return fail("--mode doit valoir 3d ou 8d");
  if (o.irG.empty() != o.irD.empty()) return fail("--ir-g et --ir-d vont ensemble");
  if (!(o.mix >= 0 && o.mix <= 1) || !(o.delay >= 0) || !(o.turn > 0))
    return fail("dosage entre 0 et 1, retard positif ou nul, tour positif");
  if (!o.out.empty() && (s.files.size() > 1 || o.mode.empty()))
    return fail("-o demande un seul fichier et --mode");
  return {};
}

// The room level the console uses when none was given: more room for the fixed loudspeakers.
double defaultRoom(std::string_view mode) { return mode == "3d" ? 0.3 : 0.18; }

}  // namespace

runOutcome run(const std::vector<std::string>& args) {
  runOutcome outcome;
  const auto parsed = scan(args, outcome.plain);
  if (!parsed) {
    outcome.done = std::unexpected(parsed.error());
    return outcome;
  }
  if (!parsed->info.empty()) {
    std::cout << parsed->info;
    return outcome;
  }
  if (outcome.done = validate(*parsed); !outcome.done) return outcome;

  const std::vector<std::string> modes = parsed->o.mode.empty()
                                             ? std::vector<std::string>{"3d", "8d"}
                                             : std::vector<std::string>{parsed->o.mode};
  if (outcome.done = checkOutputs(parsed->files, modes, parsed->o); !outcome.done) return outcome;
  // A measured set is read and converted once, before anything is rendered.
  opts chosen = parsed->o;
  if (!parsed->hrtf.empty()) {
    auto set = loadSOFAFile(parsed->hrtf);
    if (!set) {
      outcome.done = std::unexpected(set.error());
      return outcome;
    }
    chosen.hrtf = std::move(*set);
    std::cout << "Jeu HRTF : " << hrtfLabel(chosen.hrtf.get()) << std::endl;
  }
  for (const auto& file : parsed->files) {
    for (const auto& mode : modes) {
      std::cout << "Traitement " << mode << " : " << file << std::endl;
      opts o = chosen;
      if (o.room < 0) o.room = defaultRoom(mode);
      if (outcome.done = process(file, mode, o); !outcome.done) return outcome;
    }
  }
  return outcome;
}

}  // namespace valix
