#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "audio/interruption.h"
#include "cli/run.h"
#include "gui/serve.h"

namespace {

// Whole tracks live in a few arrays of hundreds of megabytes; backing them with transparent huge
// pages cuts their page faults 512-fold, which on a long track saves more time than decoding
// takes. glibc reads this setting only when a process starts, so the first start sets it and
// starts again; when that fails, Valix simply goes on with ordinary pages.
void restartWithHugePages(char** argv) {
  constexpr const char* tunable = "glibc.malloc.hugetlb=1";
  const char* current = std::getenv("GLIBC_TUNABLES");
  if (current && std::strstr(current, "glibc.malloc.hugetlb")) return;
  const std::string value = current && *current ? std::string(current) + ":" + tunable : tunable;
  if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
}

}  // namespace

// With no argument Valix serves its window; with arguments it renders the files named.
int main(int argc, char** argv) {
  restartWithHugePages(argv);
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
  return outcome.done ? 0 : 1;
}
