#include <iostream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "gui/serve.h"

// With no argument Valix serves its window; with arguments it renders the files named.
int main(int argc, char** argv) {
  if (argc <= 1) return serveGUI();
  const auto outcome = run(std::vector<std::string>(argv + 1, argv + argc));
  if (!outcome.done) std::cout << "Erreur : " << outcome.done.error().message << "\n";
  if (outcome.plain) {
    // Dropped files: keep the console open until the user has read the result.
    std::cout << "\nAppuyez sur Entrée pour fermer." << std::flush;
    std::string line;
    std::getline(std::cin, line);
  }
  std::cout << std::flush;
  return outcome.done ? 0 : 1;
}
