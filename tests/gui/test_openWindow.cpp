#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "serverProcess.h"

namespace valix {

// A stand-in browser: a script that records its arguments, where its standard output goes
// and its session, so that the window-opening road can be checked without a browser.
namespace {

class fakeBrowser {
 public:
  explicit fakeBrowser(const std::string& name) {
    char pattern[] = "/tmp/valix-browser-XXXXXX";
    folder = ::mkdtemp(pattern);
    path = folder / name;
    std::ofstream script(path);
    script << "#!/bin/sh\n"
              "out=$(readlink /proc/$$/fd/1)\n"
              "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
              "printf '%s\\n' \"$@\" \"stdout=$out\" \"own session=$([ \"$sid\" = \"$$\" ] && echo "
              "yes)\" > "
           << (folder / "args.tmp").string() << "\n"
           << "mv " << (folder / "args.tmp").string() << " " << (folder / "args").string() << "\n";
    script.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  ~fakeBrowser() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // The lines the script wrote, once it has run (empty when it did not run within 10 s).
  std::vector<std::string> lines() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(folder / "args"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(folder / "args");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::filesystem::path folder, path;
};

}  // namespace

namespace {

// The browser's page: a redirect file in the private folder, readable by its owner only, that
// sends the browser on to the address, which itself never appears in the arguments.
void expectPrivateRedirect(const serverProcess& server, const std::string& url) {
  const std::filesystem::path page = server.folder() / "ouvrir.html";
  EXPECT_EQ(url, "file://" + page.string());
  EXPECT_EQ(std::filesystem::status(page).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string html = fileBytes(page);
  EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"0;url=" + server.address + "\">"),
            std::string::npos);
  EXPECT_NE(html.find("location.replace(\"" + server.address + "\")"), std::string::npos);
}

}  // namespace

TEST(openWindow, namedCommandGetsAPrivateRedirect) {
  fakeBrowser browser("mybrowser");
  serverProcess server({"VALIX_BROWSER=" + browser.path.string()});
  ASSERT_TRUE(server.started());
  const auto lines = browser.lines();
  ASSERT_EQ(lines.size(), 3u);
  expectPrivateRedirect(server, lines[0]);
  EXPECT_EQ(lines[0].find(server.prefix.substr(1, 32)), std::string::npos)
      << "the token is in the arguments";
  EXPECT_EQ(lines[1], "stdout=/dev/null");
  EXPECT_EQ(lines[2], "own session=yes");
}

TEST(openWindow, chromiumFamilyOpensAnApplicationWindow) {
  std::vector<std::string> expected;
  fakeBrowser browser("chromium");
  // Found by name on PATH when VALIX_BROWSER is unset (empty counts as unset).
  serverProcess server({"VALIX_BROWSER=", "PATH=" + browser.folder.string() + ":/usr/bin:/bin"});
  ASSERT_TRUE(server.started());
  const std::string page = "file://" + (server.folder() / "ouvrir.html").string();
  expected = {"--app=" + page, "--window-size=1320,920"};
  if (::geteuid() == 0) expected.push_back("--no-sandbox");
  expected.push_back("stdout=/dev/null");
  expected.push_back("own session=yes");
  EXPECT_EQ(browser.lines(), expected);
  expectPrivateRedirect(server, page);
}

TEST(openWindow, noneOpensNothing) {
  fakeBrowser browser("chromium");
  serverProcess server(
      {"VALIX_BROWSER=none", "PATH=" + browser.folder.string() + ":/usr/bin:/bin"});
  ASSERT_TRUE(server.started());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(std::filesystem::exists(browser.folder / "args"));
  EXPECT_TRUE(std::filesystem::is_empty(server.folder())) << "a redirect page for no browser";
}

namespace {

// Standard error of the server once it holds `expectedSize` bytes, or after 5 s.
std::string errorsOnceWritten(const serverProcess& server, std::size_t expectedSize) {
  std::string errors;
  for (int i = 0; i < 250; ++i) {
    errors = server.errorOutput();
    if (errors.size() >= expectedSize) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return errors;
}

std::string noWindowHint(const std::string& address) {
  return "Aucune fenêtre ouverte : ouvrez " + address +
         " dans un navigateur.\nValix s'arrête quelques secondes après la fermeture de la page, "
         "ou au bout de deux minutes si elle n'est jamais ouverte.\n";
}

}  // namespace

// When nothing could be started, standard error says what to do with the address; the
// address stays the first line of standard output.
TEST(openWindow, hintWhenNoBrowserStarts) {
  char pattern[] = "/tmp/valix-emptypath-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string emptyFolder = pattern;
  const struct {
    const char* what;
    std::vector<std::string> environment;
  } cases[] = {
      {"none asked for", {"VALIX_BROWSER=none"}},
      {"named command missing", {"VALIX_BROWSER=/nonexistent/browser"}},
      {"nothing on PATH, not even xdg-open", {"VALIX_BROWSER=", "PATH=" + emptyFolder}},
  };
  for (const auto& c : cases) {
    serverProcess server(c.environment);
    ASSERT_TRUE(server.started()) << c.what;
    const std::string expected = noWindowHint(server.address);
    EXPECT_EQ(errorsOnceWritten(server, expected.size()), expected) << c.what;
  }
  std::filesystem::remove(emptyFolder);
}

TEST(openWindow, noHintWhenABrowserStarts) {
  fakeBrowser browser("mybrowser");
  serverProcess server({"VALIX_BROWSER=" + browser.path.string()});
  ASSERT_TRUE(server.started());
  ASSERT_FALSE(browser.lines().empty());
  // The hint would be written before the server starts listening, which it does by now.
  ASSERT_TRUE(server.client()->Get(server.prefix));
  EXPECT_EQ(server.errorOutput(), "");
}

}  // namespace valix
