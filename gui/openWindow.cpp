/*
 * Starts a browser on a private redirect page rather than on the server address. The address is
 * checked by looksLikeURL, then the page is written by writeRedirectPage. On Windows the page goes
 * to Edge or the system URL handler; elsewhere it goes to the browser named by VALIX_BROWSER, else
 * the first Chromium-family browser on PATH, else xdg-open. Every browser process is started
 * detached and never waited for; on POSIX a detached thread reaps it.
 */
#include "gui/openWindow.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gui/redirectPage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

// posix_spawnp is given this environment, so the browser inherits this process's variables.
extern char** environ;
#endif

namespace valix {

bool looksLikeURL(const std::string& address) {
  for (unsigned char c : address) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  if (address.starts_with("file:///")) return true;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (address.starts_with(scheme) && address.size() > scheme.size() &&
        address[scheme.size()] != '/') {
      return true;
    }
  }
  return false;
}

#ifdef _WIN32

// DETACHED_PROCESS gives the child no console; both handles are closed at once because the child
// is never waited for.
static bool startProcess(const std::wstring& exe, const std::wstring& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command-line buffer, so it gets a writable copy.
  std::wstring line = commandLine;
  if (!CreateProcessW(exe.empty() ? nullptr : exe.c_str(), line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool openWindow(const std::string& address, const std::filesystem::path& folder) {
  if (!looksLikeURL(address)) return false;
  const std::string page = writeRedirectPage(folder, address);
  if (page.empty()) return false;
  std::wstring url(page.begin(), page.end());  // the address is plain ASCII
  for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles"}) {
    wchar_t folder[MAX_PATH] = L"";
    DWORD n = GetEnvironmentVariableW(variable, folder, MAX_PATH);
    // A missing variable, or one of MAX_PATH characters or more, leaves an empty base, and the
    // check below then tests a path from the drive root.
    std::wstring base = n > 0 && n < MAX_PATH ? std::wstring(folder, n) : std::wstring();
    std::wstring edge = base + L"\\Microsoft\\Edge\\Application\\msedge.exe";
    if (GetFileAttributesW(edge.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (startProcess(edge, L"\"" + edge + L"\" --app=" + url + L" --window-size=1320,920"))
      return true;
  }
  // Reached when neither folder holds an Edge that starts.
  return startProcess(L"", L"rundll32 url.dll,FileProtocolHandler " + url);
}

#else

namespace {

// This order is the search order openWindow uses when VALIX_BROWSER is not set.
constexpr std::array<std::string_view, 7> chromiumFamily = {
    "chromium",       "chromium-browser",      "google-chrome", "google-chrome-stable",
    "microsoft-edge", "microsoft-edge-stable", "brave-browser",
};

bool isChromiumFamily(std::string_view command) {
  // Only the last path component is compared, so "/usr/bin/chromium" counts as Chromium family.
  auto slash = command.rfind('/');
  std::string_view name = slash == std::string_view::npos ? command : command.substr(slash + 1);
  for (std::string_view known : chromiumFamily) {
    if (name == known) return true;
  }
  return false;
}

// The command's path when it is an executable file found on PATH.
std::string onPath(std::string_view command) {
  // Each PATH entry is tried in order, and an empty entry, as in "a::b", means the current
  // directory. An unset PATH is taken as empty, so only "./command" is tried.
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (true) {
    auto colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/";
    candidate += command;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

std::vector<std::string> browserArguments(const std::string& command, const std::string& url) {
  std::vector<std::string> args = {command};
  // Any other browser gets only the page address as its argument.
  if (!isChromiumFamily(command)) {
    args.push_back(url);
    return args;
  }
  args.push_back("--app=" + url);
  args.push_back("--window-size=1320,920");
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  return args;
}

// Starts the command (searched on PATH) with its standard streams on /dev/null, in a session
// of its own so that the terminal's signals do not reach it, and reaps it when it ends.
bool spawnDetached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Standard input is reopened read-only and output and error write-only on /dev/null, so the
  // browser neither reads from nor writes to the terminal.
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // SIGPIPE is reset to its default and the signal mask emptied in the child; the flags below make
  // both settings, and the new session, take effect.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // posix_spawnp returns an error number instead of setting errno, and it searches PATH for
  // argv[0].
  int failed = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) return false;
  try {
    // The reaper holds only the pid and blocks until that child exits.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (const std::system_error&) {
    // Without a reaper the finished browser stays a zombie until the process ends.
  }
  return true;
}

}  // namespace

bool openWindow(const std::string& address, const std::filesystem::path& folder) {
  if (!looksLikeURL(address)) return false;
  const char* chosen = std::getenv("VALIX_BROWSER");
  const bool named = chosen != nullptr && *chosen != '\0';
  // "none" is checked before the page is written, so nothing is left in the folder.
  if (named && std::string_view(chosen) == "none") return false;
  const std::string page = writeRedirectPage(folder, address);
  if (page.empty()) return false;
  // A named browser is used as given, with no fallback when it fails to start.
  if (named) return spawnDetached(browserArguments(chosen, page));
  for (std::string_view name : chromiumFamily) {
    std::string found = onPath(name);
    // A browser found on PATH that fails to start moves the search on to the next name.
    if (!found.empty() && spawnDetached(browserArguments(found, page))) return true;
  }
  return spawnDetached({"xdg-open", page});
}

#endif

}  // namespace valix
