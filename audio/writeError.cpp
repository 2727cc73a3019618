/*
 * Maps a write's errno to an error, with one fixed message for a full disk or quota.
 */
#include "audio/writeError.h"

#include <cerrno>
#include <cstring>

namespace valix {

std::unexpected<error> writeError(const std::string& path, int code) {
  if (code == ENOSPC || code == EDQUOT) return fail("plus de place sur le disque pour le résultat");
  return fail(path + ": " + std::strerror(code));
}

}  // namespace valix
