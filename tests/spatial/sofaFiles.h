#pragma once
// SOFA files for the tests: Debian's KEMAR measurements (package libmysofa1), and sets that
// tests/spatial/makeSOFA.py writes with python3-h5py, in a folder of the test's own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace valix {

inline const std::filesystem::path kemarSOFA = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

// A python3 that has h5py (Debian's, whatever python3 comes first on the path), or empty.
inline const std::string& sofaPython() {
  static const std::string found = [] {
    for (const char* py : {"/usr/bin/python3", "python3"})
      if (std::system((std::string(py) + " -c 'import h5py' >/dev/null 2>&1").c_str()) == 0)
        return std::string(py);
    return std::string();
  }();
  return found;
}

// A folder for this test process's SOFA files, made on first use, removed when it ends.
inline const std::filesystem::path& sofaFolder() {
  struct folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("valix-sofa-" + std::to_string(::getpid()));
    folder() { std::filesystem::create_directories(path); }
    ~folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const folder f;
  return f.path;
}

// Runs makeSOFA.py with `arguments` after the output path; true when it succeeded.
inline bool makeSOFA(const std::filesystem::path& out, const std::string& arguments = "") {
  const std::string command = sofaPython() + " '" VALIX_SOURCE_DIR "/tests/spatial/makeSOFA.py' '" +
                              out.string() + "' " + arguments + " >/dev/null 2>&1";
  return !sofaPython().empty() && std::system(command.c_str()) == 0;
}

}  // namespace valix

// Skips the test, visibly, where no SOFA file can be written.
#define SKIP_WITHOUT_H5PY()          \
  if (::valix::sofaPython().empty()) \
  GTEST_SKIP() << "python3-h5py absent: the test's SOFA files cannot be written"
