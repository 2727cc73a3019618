/*
 * Writes the redirect page only when it does not exist yet: O_EXCL makes the open fail if
 * "ouvrir.html" is already there. A short write or a failed close removes the file, so no partial
 * page is left behind.
 */
#include "gui/redirectPage.h"

#include <fcntl.h>
#include <unistd.h>

namespace valix {

namespace {

// The address is this server's own: digits, letters, ":", "/" and ".", nothing to escape.
std::string pageFor(const std::string& address) {
  // The page redirects three ways: a meta refresh, a script call, and a link for when neither of
  // the others runs.
  return "<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         address +
         "\">\n<title>Valix</title>\n</head>\n"
         "<body>\n<script>location.replace(\"" +
         address +
         "\");</script>\n"
         "<a href=\"" +
         address + "\">Valix</a>\n</body>\n</html>\n";
}

}  // namespace

std::string writeRedirectPage(const std::filesystem::path& folder, const std::string& address) {
  const std::filesystem::path path = folder / "ouvrir.html";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const std::string page = pageFor(address);
  bool whole = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  whole = ::close(fd) == 0 && whole;
  if (!whole) {
    ::unlink(path.c_str());
    return {};
  }
  return "file://" + path.string();
}

}  // namespace valix
