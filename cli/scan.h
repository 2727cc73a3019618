#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "audio/error.h"
#include "cli/consoleOpts.h"

namespace valix {

// The console's arguments once scanned.
struct scanned {
  consoleOpts o;
  std::vector<std::string> files;
  std::string info;  // help or version asked for: print it and render nothing
};

// Walks the arguments left to right: an argument that begins with "-" is an option, with its
// value in the next argument unless it is a switch; every other argument is a file. Each value
// is read and checked as it comes, so that a bad one is refused before any file is read: an
// unknown option or a missing value gives "option inconnue ou sans valeur : %s", a number that
// does not read "nombre invalide pour %s", a value out of its range "réglage invalide : %s (…)"
// with the range. plain becomes false once an option has been met. The options are set over
// `start`.
result<scanned> scan(const std::vector<std::string>& args, bool& plain,
                     const consoleOpts& start = {});

// The name of every option that the scan reads, in the order of its table.
std::vector<std::string_view> optionNames();

}  // namespace valix
