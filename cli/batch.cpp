/*
 * Turns the console's arguments into the run's renderings, one per file and mode, and prepares for
 * them. plan expands folder arguments through audioFiles, which skips earlier results by their
 * names, and works out each output path. makeOutputFolders then creates every result's parent
 * folder before anything is written. hasFolder tells whether the run is a batch, and batchSummary
 * words its closing count.
 */
#include "cli/batch.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/process.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

bool isFolder(const std::string& path) {
  std::error_code ec;
  // An empty path is never a folder, and the error_code form returns false for a missing or
  // unreadable path instead of throwing.
  return !path.empty() && fs::is_directory(path, ec);
}

// A result of an earlier run, named after its mode or a programme: a batch run again on its
// folder leaves it alone rather than render it a second time.
bool isResult(const fs::path& file) {
  const std::string stem = file.stem().string();
  // The stem has no extension, so "song_8d.wav" matches through "song_8d", and so does any name
  // holding "_DM_".
  return stem.ends_with("_3d") || stem.ends_with("_8d") || stem.find("_DM_") != std::string::npos;
}

// The audio files under a folder, in name order, its sub-folders' too when recursive.
std::vector<fs::path> audioFiles(const fs::path& folder, bool recursive) {
  std::vector<fs::path> found;
  auto take = [&found](const fs::directory_entry& entry) {
    std::error_code ec;
    // A file is taken only when extensionFormat recognises its extension and it is not an earlier
    // result.
    if (entry.is_regular_file(ec) && extensionFormat(entry.path().string()) &&
        !isResult(entry.path())) {
      found.push_back(entry.path());
    }
  };
  std::error_code ec;
  // When a folder cannot be opened, ec takes the error and the loop sees no entries, so plan gets
  // an empty list and refuses the folder.
  if (recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) take(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(folder, ec)) take(entry);
  }
  // Sorting whole paths makes the order independent of the directory's own listing; sub-folder
  // files sort by their full path.
  std::ranges::sort(found);
  return found;
}

}  // namespace

bool hasFolder(const std::vector<std::string>& args) { return std::ranges::any_of(args, isFolder); }

result<std::vector<planned>> plan(const std::vector<std::string>& args,
                                  const std::vector<std::string>& modes, const consoleOpts& o) {
  std::vector<planned> renderings;
  // namedAfter: the input's path, or where it would be in the output folder.
  auto add = [&](const std::string& input, const std::string& namedAfter) {
    for (const std::string& mode : modes) {
      const std::string named = o.nameTag.empty() ? mode : o.nameTag;
      const std::string out =
          o.out.empty() ? outputPath(namedAfter, named, outputFormat(o, input)) : o.out;
      renderings.push_back({input, mode, out});
    }
  };
  for (const std::string& arg : args) {
    if (!isFolder(arg)) {
      // A file argument keeps only its file name under outDir: "a/b/song.wav" with outDir "out" is
      // named after "out/song.wav".
      add(arg, o.outDir.empty() ? arg : (fs::path(o.outDir) / fs::path(arg).filename()).string());
      continue;
    }
    const auto files = audioFiles(arg, o.recursive);
    // One folder without audio fails the whole plan, even after earlier arguments were added.
    if (files.empty()) return fail("aucun fichier audio dans le dossier " + arg);
    for (const fs::path& file : files) {
      // This mirrors sub-folders: folder "music", file "music/live/x.wav" and outDir "out" give
      // "out/live/x.wav".
      const fs::path inside = file.lexically_relative(arg);
      add(file.string(), o.outDir.empty() ? file.string() : (fs::path(o.outDir) / inside).string());
    }
  }
  return renderings;
}

status makeOutputFolders(const std::vector<planned>& renderings) {
  // The set drops duplicate folders, so each is created once, in path order.
  std::set<fs::path> folders;
  for (const planned& p : renderings) {
    const fs::path parent = fs::path(p.out).parent_path();
    // A bare file name has no parent and lands in the current folder, so there is nothing to
    // create.
    if (!parent.empty()) folders.insert(parent);
  }
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Without an error code, a path that is still not a folder is blamed on a file of that name.
    if (ec || !fs::is_directory(folder)) {
      return fail("impossible de créer le dossier " + folder.string() + " : " +
                  (ec ? ec.message() : "un fichier porte ce nom"));
    }
  }
  return {};
}

std::string batchSummary(int created, int failed) {
  const auto count = [](int n, const char* one, const char* many) {
    // Only two or more take the plural: "0 erreur", "1 fichier créé", "2 fichiers créés".
    return std::to_string(n) + " " + (n >= 2 ? many : one);
  };
  return count(created, "fichier créé", "fichiers créés") + ", " +
         count(failed, "erreur", "erreurs");
}

}  // namespace valix
