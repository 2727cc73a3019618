#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A fresh folder per test, named after the process, the suite and the test so that suites
// running side by side never share one; removed with everything in it afterwards.
class consoleFolder : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("valix-" + std::string(test->test_suite_name()) + "-" + std::to_string(::getpid()) +
           "-" + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

// The whole content of a file; empty when it cannot be read.
inline std::string bytesOf(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace valix
