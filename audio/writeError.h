#pragma once
#include <string>

#include "audio/error.h"

namespace valix {

// The failure of writing the file at `path` with the system's error `code`: the path, ": " and
// the system's own text, except a disk without room for the result (no space left, or the
// user's quota reached), told in French without the path, which on the window road is the
// private folder's: "plus de place sur le disque pour le résultat".
std::unexpected<error> writeError(const std::string& path, int code);

}  // namespace valix
