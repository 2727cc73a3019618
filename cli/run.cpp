#include "cli/run.h"

#include <iostream>
#include <string>

#include "cli/consoleOpts.h"
#include "cli/outputs.h"
#include "cli/process.h"
#include "cli/scan.h"

namespace valix {

namespace {

status validate(const scanned& s) {
  const consoleOpts& o = s.o;
  const opts& e = o.engine;
  if (s.files.empty()) return fail("aucun fichier donné");
  if (!o.mode.empty() && o.mode != "3d" && o.mode != "8d")
    return fail("--mode doit valoir 3d ou 8d");
  if (o.irs.irG.empty() != o.irs.irD.empty()) return fail("--ir-g et --ir-d vont ensemble");
  if (!(e.mix >= 0 && e.mix <= 1) || !(e.delay >= 0) || !(e.turn > 0))
    return fail("dosage entre 0 et 1, retard positif ou nul, tour positif");
  if (!o.out.empty() && (s.files.size() > 1 || o.mode.empty()))
    return fail("-o demande un seul fichier et --mode");
  if (!o.format.empty() && !o.out.empty() && extensionFormat(o.out) &&
      *extensionFormat(o.out) != o.format)
    return fail("l'extension de -o ne correspond pas à --format " + o.format);
  // The A given may come after the tuning: its range is judged against that A.
  if (o.tuning && o.laHz) {
    if (auto ratio = tuningRatio(*o.tuning, *o.laHz); !ratio) return std::unexpected(ratio.error());
  }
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
  for (const auto& file : parsed->files) {
    for (const auto& mode : modes) {
      std::cout << "Traitement " << mode << " : " << file << std::endl;
      consoleOpts o = parsed->o;
      if (o.engine.room < 0) o.engine.room = defaultRoom(mode);
      if (outcome.done = process(file, mode, o); !outcome.done) return outcome;
    }
  }
  return outcome;
}

}  // namespace valix
