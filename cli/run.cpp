/*
 * Drives a console run. It parses the arguments, rescanning them over a programme's settings when
 * one is named, then either prints information, analyses a single file, or validates, plans and
 * checks every output before rendering each file in each mode. A folder among the files makes the
 * loop a batch, where a failed rendering is reported and the rest go on. Otherwise the first
 * failure ends the run.
 */
#include "cli/run.h"

#include <iostream>
#include <optional>
#include <string>

#include "analysis/analyze.h"
#include "audio/read.h"
#include "cli/analysisReport.h"
#include "cli/batch.h"
#include "cli/consoleOpts.h"
#include "cli/outputs.h"
#include "cli/process.h"
#include "cli/programmes.h"
#include "cli/scan.h"
#include "pipeline/analysisRequest.h"
#include "pipeline/level.h"
#include "pipeline/loudnessLine.h"
#include "spatial/sofaSet.h"

namespace valix {

namespace {

// Rejects option combinations before any file is read, and the first broken rule gives the error.
status validate(const scanned& s) {
  const consoleOpts& o = s.o;
  const opts& e = o.engine;
  if (s.files.empty()) return fail("aucun fichier donné");
  if (!o.mode.empty() && o.mode != "3d" && o.mode != "8d")
    return fail("--mode doit valoir 3d ou 8d");
  if (o.irs.irG.empty() != o.irs.irD.empty()) return fail("--ir-g et --ir-d vont ensemble");
  // The tests are written as negated ranges, so a NaN value fails them too.
  if (!(e.mix >= 0 && e.mix <= 1) || !(e.delay >= 0) || !(e.turn > 0))
    return fail("dosage entre 0 et 1, retard positif ou nul, tour positif");
  if (const auto& target = o.targetLufs;
      target && !(*target >= minTargetLufs && *target <= maxTargetLufs))
    return fail("--lufs doit être entre -30 et -5");
  // -o names a single path, so it needs one file that is not a folder and a fixed mode. Without
  // --mode both 3d and 8d would be written there.
  if (!o.out.empty() && (s.files.size() > 1 || o.mode.empty() || hasFolder(s.files)))
    return fail("-o demande un seul fichier et --mode");
  // Only an -o extension that names a known format can conflict. Any other extension leaves
  // --format to decide.
  if (!o.format.empty() && !o.out.empty() && extensionFormat(o.out) &&
      *extensionFormat(o.out) != o.format)
    return fail("l'extension de -o ne correspond pas à --format " + o.format);
  if (!o.out.empty() && !o.outDir.empty()) return fail("-o et --sortie s'excluent");
  // The three programme boxes mean nothing without a programme, so giving one alone is an error.
  if (o.programme.empty()) {
    for (const auto& [given, name] : {std::pair{o.programme432, "--programme-432"},
                                      {o.programmeNoFit, "--programme-sans-duree"},
                                      {o.programmeNoTone, "--programme-sans-fond"}}) {
      if (given) return fail(std::string(name) + " demande --programme");
    }
  }
  // The A given may come after the tuning: its range is judged against that A.
  if (o.tuning && o.laHz) {
    if (auto ratio = tuningRatio(*o.tuning, *o.laHz); !ratio) return std::unexpected(ratio.error());
  }
  return {};
}

// Prints the analysis of one file: the page's report, or the window's JSON record.
status analyseFile(const std::string& path, bool json) {
  const auto track = read(path);
  if (!track) return std::unexpected(track.error());
  if (auto limits = checkAnalysable(*track); !limits) return limits;
  if (json) {
    std::cout << analysisText(*track, false) << std::endl;
    return {};
  }
  // When the source's loudness cannot be measured, the report gets an empty loudness line.
  const std::optional<levelled> source = sourceLoudness(*track);
  std::cout << analysisReport(analyze(track->rateHz, track->x),
                              source ? loudnessLine(*source) : std::string())
            << std::flush;
  return {};
}

// The room level the console uses when none was given: more room for the fixed loudspeakers.
double defaultRoom(std::string_view mode) { return mode == "3d" ? 0.3 : 0.18; }

}  // namespace

// The first scan only finds the programme's name and its boxes. The second scan rereads every
// argument starting from the programme's options rather than the defaults, so options on the line
// apply over the programme's.
result<scanned> scanWithProgramme(const std::vector<std::string>& args, bool& plain) {
  auto first = scan(args, plain);
  if (!first || first->o.programme.empty()) return first;
  const programme* p = findProgramme(first->o.programme);
  const programmeBoxes boxes{first->o.programme432, !first->o.programmeNoFit,
                             !first->o.programmeNoTone};
  return scan(args, plain, withProgramme(*p, boxes, consoleOpts{}));
}

runOutcome run(const std::vector<std::string>& args) {
  runOutcome outcome;
  const auto parsed = scanWithProgramme(args, outcome.plain);
  if (!parsed) {
    outcome.done = std::unexpected(parsed.error());
    return outcome;
  }
  // Informational output, such as the programme list, ends the run successfully without rendering.
  if (!parsed->info.empty()) {
    std::cout << parsed->info;
    return outcome;
  }
  // Analysis takes its file from --analyse and refuses any other file given alongside it.
  if (!parsed->o.analyse.empty()) {
    outcome.done = parsed->files.empty() ? analyseFile(parsed->o.analyse, parsed->o.json)
                                         : fail("--analyse s'emploie sans autre fichier");
    return outcome;
  }
  if (outcome.done = validate(*parsed); !outcome.done) return outcome;

  consoleOpts options = parsed->o;
  const std::vector<std::string> modes = options.mode.empty()
                                             ? std::vector<std::string>{"3d", "8d"}
                                             : std::vector<std::string>{options.mode};
  // Every file is paired with every mode. For example, two files without --mode give four
  // renderings.
  const auto renderings = plan(parsed->files, modes, options);
  if (!renderings) {
    outcome.done = std::unexpected(renderings.error());
    return outcome;
  }
  // Output clashes are checked before output folders are made or any HRTF set is loaded.
  if (outcome.done = checkOutputs(*renderings, options.irs); !outcome.done) return outcome;
  if (!options.outDir.empty()) {
    if (outcome.done = makeOutputFolders(*renderings); !outcome.done) return outcome;
  }
  // A measured set is read and converted once, before anything is rendered.
  if (!options.hrtf.empty()) {
    auto set = loadSOFAFile(options.hrtf);
    if (!set) {
      outcome.done = std::unexpected(set.error());
      return outcome;
    }
    options.engine.hrtf = std::move(*set);
    std::cout << "Jeu HRTF : " << hrtfLabel(options.engine.hrtf.get()) << std::endl;
  }
  // A folder makes a batch: a failed file is reported and the others go on.
  const bool batch = hasFolder(parsed->files);
  int created = 0, failed = 0;
  batchClock clock{.total = renderings->size()};
  for (std::size_t i = 0; i < renderings->size(); ++i) {
    const planned& p = (*renderings)[i];
    std::cout << "Traitement " << p.mode << " : " << p.input << std::endl;
    consoleOpts o = options;
    o.out = p.out;
    // A negative room means none was given. Because the default depends on each rendering's mode,
    // it is filled in on this rendering's copy of the options.
    if (o.engine.room < 0) o.engine.room = defaultRoom(p.mode);
    // In a batch the progress line names the file with its place, for example "3/8 " followed by
    // the path.
    const std::string shownAs =
        batch ? std::to_string(i + 1) + "/" + std::to_string(renderings->size()) + " " + p.input
              : p.input;
    status done = process(p.input, p.mode, o, shownAs, batch ? &clock : nullptr);
    // A rendering is counted whether it succeeded or failed, so the batch's remaining time covers
    // both.
    ++clock.finished;
    if (done) {
      ++created;
    } else if (batch) {
      std::cout << "Erreur : " << done.error().message << std::endl;
      ++failed;
    } else {
      outcome.done = done;
      return outcome;
    }
  }
  if (batch) {
    std::cout << batchSummary(created, failed) << std::endl;
    // In a batch outcome.done stays a success, and failures are reported only through someFailed.
    outcome.someFailed = failed > 0;
  }
  return outcome;
}

}  // namespace valix
