#pragma once
#include <filesystem>
#include <string>

namespace valix {

// Opens the page at `address` in a browser window and returns at once, true when a browser
// process was started (whether it then shows the page is not known). The browser is given a
// private redirect page written into `folder` (see writeRedirectPage), never the address
// itself; when that page cannot be written, nothing is opened.
// Linux: the environment variable VALIX_BROWSER names the browser command ("none": open
// nothing); otherwise the first Chromium-family browser on PATH, else xdg-open. A Chromium-
// family browser gets an application window (--app=address --window-size=1320,920).
// Windows: Microsoft Edge from the program-files folders in application mode, else the
// system's URL handler. The browser is never waited for.
bool openWindow(const std::string& address, const std::filesystem::path& folder);

// True for http:// or https:// followed by a host, or file:/// followed by a path, with no
// blank or control character.
bool looksLikeURL(const std::string& address);

}  // namespace valix
