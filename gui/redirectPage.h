#pragma once
#include <filesystem>
#include <string>

namespace valix {

// Writes "ouvrir.html" into `folder`, a page that sends the browser on to `address`, readable
// and writable by its owner only. The browser is started on this page instead of the address,
// so that the address, and the token in it, never appears in a process's arguments, which any
// local user can read. Returns the page's file:// address, or nothing when it cannot be written.
std::string writeRedirectPage(const std::filesystem::path& folder, const std::string& address);

}  // namespace valix
