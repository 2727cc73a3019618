#pragma once
#include <string>
#include <vector>

#include "audio/error.h"
#include "cli/consoleOpts.h"

namespace valix {

// One rendering of the run: a file in a mode, and the path of its result.
struct planned {
  std::string input;
  std::string mode;
  std::string out;
};

// The run's renderings in order: each argument in turn, every mode for each file. A folder
// argument stands for its WAV, MP3 and FLAC files (any case of the extension) in name order, and
// with o.recursive those of its sub-folders too, except results of an earlier run (names ending
// in "_3d" or "_8d" before the extension); one without any is refused with "aucun fichier
// audio dans le dossier %s". Results go beside their files, or with o.outDir into that folder,
// a folder argument's sub-folders mirrored there, named as the console names them.
result<std::vector<planned>> plan(const std::vector<std::string>& args,
                                  const std::vector<std::string>& modes, const consoleOpts& o);

// True when one of the arguments is a folder: the run is then a batch that goes on past a
// failed file and ends with a count of the results and errors.
bool hasFolder(const std::vector<std::string>& args);

// Creates the folders that the results go into, or fails with "impossible de créer le dossier
// %s" and the system's reason.
status makeOutputFolders(const std::vector<planned>& renderings);

// "12 fichiers créés, 1 erreur": French plural from two on.
std::string batchSummary(int created, int failed);

}  // namespace valix
