#pragma once
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace valix {

struct console {
  std::string out;
  int status = -1;
};

// Runs the real executable in `dir` with standard input closed, as when files are dropped on
// its icon without a console. `errors` is where standard error goes, as a shell redirection
// target: "&1" (the default) mixes it into `out`, "/dev/null" keeps `out` to standard output.
// shellSetup runs in the same shell first (limits, traps).
inline console runValix(const std::filesystem::path& dir, const std::string& args,
                        const std::string& errors = "&1", const std::string& shellSetup = "") {
  const std::string command = "cd '" + dir.string() + "' && " + shellSetup + " '" VALIX_EXE "' " +
                              args + " </dev/null 2>" + errors;
  console c;
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buf{};
  while (const std::size_t got = std::fread(buf.data(), 1, buf.size(), pipe))
    c.out.append(buf.data(), got);
  const int raw = pclose(pipe);
  c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return c;
}

}  // namespace valix
