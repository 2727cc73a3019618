#pragma once
#include <filesystem>
#include <string>

// Opens the page at `address` in a browser window and returns at once, reporting nothing.
// The browser is given a private redirect page written into `folder` (see writeRedirectPage),
// never the address itself; when that page cannot be written, nothing is opened.
// Linux: the environment variable VALIX_BROWSER names the browser command ("none": open
// nothing); otherwise the first Chromium-family browser on PATH, else xdg-open. A Chromium-
// family browser gets an application window (--app=address --window-size=1320,920).
// Windows: Microsoft Edge from the program-files folders in application mode, else the
// system's URL handler. The browser is never waited for.
void openWindow(const std::string& address, const std::filesystem::path& folder);

// True for http:// or https:// followed by a host, or file:/// followed by a path, with no
// blank or control character.
bool looksLikeURL(const std::string& address);
