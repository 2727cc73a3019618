#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "audio/interruption.h"
#include "cli/run.h"
#include "gui/serve.h"

// With no argument Valix serves its window; with arguments it renders the files named.
int main(int argc, char** argv) {
  if (argc <= 1) return valix::serveGUI();
  // Ctrl-C, SIGTERM or SIGHUP: no half-written file stays behind; the status is 128 + signal.
  valix::whenInterrupted();
  const auto outcome = valix::run(std::vector<std::string>(argv + 1, argv + argc));
  if (!outcome.done) std::cout << "Erreur : " << outcome.done.error().message << "\n";
  if (outcome.plain) {
    // Dropped files: keep the console open until the user has read the result.
    std::cout << "\nAppuyez sur Entrée pour fermer." << std::flush;
    // The line is dropped piece by piece as it arrives, however long it is.
    char piece[4096];
    while (std::fgets(piece, sizeof piece, stdin) != nullptr &&
           std::strchr(piece, '\n') == nullptr) {
    }
  }
  std::cout << std::flush;
  return outcome.done && !outcome.someFailed ? 0 : 1;
}
