/*
 * Checks the routes of a freshly started server before and apart from rendering: the address it
 * prints and its private folder, a token that changes between starts, the static page and script,
 * the empty work routes, the held-open heartbeat, the answers for wrong methods and unknown paths,
 * the trailing-slash redirect, and the refusal of any Host other than the listener's own. Each
 * test gets a running server and client from the `serverTest` fixture. Raw socket exchanges are
 * used where the HTTP client would reject the method or hide the bytes on the wire.
 */
#include <gtest/gtest.h>

#include "serverProcess.h"
#include "serverTest.h"

namespace valix {

namespace {

using routes = serverTest;

}  // namespace

TEST_F(routes, printsAddressAndMakesPrivateFolder) {
  EXPECT_EQ(server.address, "http://" + server.hostPort + server.prefix);
  EXPECT_TRUE(server.hostPort.starts_with("127.0.0.1:"));
  // The prefix is a slash, 32 hex digits and a closing slash, so 1 + 32 + 1 makes 34.
  ASSERT_EQ(server.prefix.size(), 34u);
  // Searching from index 1, the first character that is not lower-case hex must be the closing
  // slash at index 33.
  EXPECT_EQ(server.prefix.find_first_not_of("0123456789abcdef", 1), 33u);
  auto folder = server.folder();
  ASSERT_FALSE(folder.empty());
  auto perms = std::filesystem::status(folder).permissions();
  // The folder must give group and others no permission at all.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST_F(routes, tokenDiffersBetweenStarts) {
  serverProcess second;
  ASSERT_TRUE(second.started());
  EXPECT_NE(second.prefix, server.prefix);
  // A second server started beside the first draws its own token and listens on another port.
  EXPECT_NE(second.port, server.port);
}

TEST_F(routes, staticRoutesGetAndHead) {
  struct row {
    std::string name, type, body;
  } rows[] = {
      // The page as built, with the licence texts filled in.
      {"", "text/html; charset=utf-8", fileBytes(VALIX_PAGE)},
      {"brain.js", "text/javascript", fileBytes(VALIX_SOURCE_DIR "/web/brain.js")},
  };
  for (const row& r : rows) {
    auto get = client->Get(server.prefix + r.name);
    ASSERT_TRUE(get) << r.name;
    EXPECT_EQ(get->status, 200) << r.name;
    EXPECT_EQ(get->get_header_value("Content-Type"), r.type) << r.name;
    EXPECT_EQ(get->body, r.body) << r.name;
    // The static files carry no Cache-Control, unlike the work routes, which send no-store.
    EXPECT_FALSE(get->has_header("Cache-Control")) << r.name;
    auto head = client->Head(server.prefix + r.name);
    ASSERT_TRUE(head) << r.name;
    EXPECT_EQ(head->status, 200) << r.name;
    EXPECT_EQ(head->get_header_value("Content-Type"), r.type) << r.name;
    // HEAD reports the length of the body that GET sends, yet sends no body.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(r.body.size())) << r.name;
    EXPECT_TRUE(head->body.empty()) << r.name;
  }
}

TEST_F(routes, workRoutesBeforeAnyRender) {
  auto activity = client->Get(server.prefix + "activite");
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->status, 200);
  // Before any render the activity route answers 200 with an empty body, while the result route
  // below answers 404.
  EXPECT_EQ(activity->body, "");
  EXPECT_EQ(activity->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(activity->get_header_value("Cache-Control"), "no-store");
  for (auto head : {false, true}) {
    auto result =
        head ? client->Head(server.prefix + "result") : client->Get(server.prefix + "result");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
  }
}

TEST_F(routes, heartbeatAnswersAtOnceAndStaysOpen) {
  // A raw connection, because the heartbeat response never ends and a plain client would wait for
  // it.
  rawConnection beat(server.port);
  beat.send("GET " + server.prefix + "alive HTTP/1.1\r\nHost: " + server.hostPort + "\r\n\r\n");
  ASSERT_TRUE(beat.readUntil(": ok\n\n", std::chrono::seconds(5))) << beat.received;
  EXPECT_EQ(rawStatus(beat.received), 200);
  EXPECT_EQ(rawHeader(beat.received, "Content-Type"), "text/event-stream");
  EXPECT_EQ(rawHeader(beat.received, "Cache-Control"), "");
  // Held open: later comment lines keep arriving on the same response, and no event does.
  std::size_t before = beat.received.size();
  ASSERT_TRUE(beat.readUntil(":\n\n", std::chrono::seconds(5)));
  // No NUL byte ever comes, so this simply collects whatever arrives over 1.5 seconds.
  beat.readUntil(std::string(1, '\0'), std::chrono::milliseconds(1500));
  EXPECT_GT(beat.received.size(), before);
  EXPECT_EQ(beat.received.find("data:"), std::string::npos);
  // "0\r\n\r\n" is the last chunk of a chunked body; not seeing it shows the response is still
  // open.
  EXPECT_EQ(beat.received.find("0\r\n\r\n"), std::string::npos) << "stream ended";
}

TEST_F(routes, methodsUnknownPathsAndRedirect) {
  struct row {
    std::string method, path;
    int status;
    // The expected Allow header: the methods the path does accept when the answer is 405, empty
    // when it is 404.
    std::string allow;
  } rows[] = {
      {"POST", "result", 405, "GET, HEAD"},
      {"POST", "", 405, "GET, HEAD"},
      {"GET", "mp3", 405, "POST"},
      {"GET", "lame.js", 404, ""},  // the page encodes nothing itself
      {"POST", "brain.js", 405, "GET, HEAD"},
      {"POST", "alive", 405, "GET, HEAD"},
      {"POST", "activite", 405, "GET, HEAD"},
      {"GET", "render", 405, "POST"},
      {"HEAD", "render", 405, "POST"},
      {"GET", "analyze", 405, "POST"},
      {"PUT", "render", 405, "POST"},
      {"DELETE", "result", 405, "GET, HEAD"},
      {"OPTIONS", "", 405, "GET, HEAD"},
      {"GET", "nothing", 404, ""},
      {"GET", "alive/", 404, ""},
      {"GET", "index.html", 404, ""},
      {"POST", "Render", 404, ""},
      // Methods the HTTP library does not know.
      {"PROPFIND", "render", 405, "POST"},
      {"FOO", "", 405, "GET, HEAD"},
      {"MKCOL", "result", 405, "GET, HEAD"},
      {"FOO", "nothing", 404, ""},
  };
  for (const row& r : rows) {
    // The request is written by hand so that methods the HTTP library does not know can be sent.
    std::string reply = rawExchange(server.port, r.method + " " + server.prefix + r.path +
                                                     " HTTP/1.1\r\nHost: " + server.hostPort +
                                                     "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rawStatus(reply), r.status) << r.method << " " << r.path;
    EXPECT_EQ(rawHeader(reply, "Allow"), r.allow) << r.method << " " << r.path;
    // Error answers of either kind are plain UTF-8 text marked nosniff.
    EXPECT_EQ(rawHeader(reply, "Content-Type"), "text/plain; charset=utf-8") << r.path;
    EXPECT_EQ(rawHeader(reply, "X-Content-Type-Options"), "nosniff") << r.path;
  }
  // The 32 hex digits between the two slashes of the prefix.
  std::string token = server.prefix.substr(1, 32);
  std::string other = token;
  // A token of the same length that differs only in its first digit.
  other[0] = other[0] == 'a' ? 'b' : 'a';
  for (std::string path :
       std::vector<std::string>{"/", "/alive", "/render", "/" + other + "/", "/" + other + "/alive",
                                "/" + token + "x/", "/" + token + "//"}) {
    std::string reply =
        rawExchange(server.port, "GET " + path + " HTTP/1.1\r\nHost: " + server.hostPort +
                                     "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rawStatus(reply), 404) << path;
  }
  for (std::string query : {"", "?a=1&b=2"}) {
    std::string reply =
        rawExchange(server.port, "GET /" + token + query + " HTTP/1.1\r\nHost: " + server.hostPort +
                                     "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rawStatus(reply), 301) << query;
    // The token without its closing slash is redirected to the full prefix, and any query string
    // is carried over unchanged.
    EXPECT_EQ(rawHeader(reply, "Location"), server.prefix + query);
  }
}

TEST_F(routes, hostMustBeTheListenerAddress) {
  std::string port = std::to_string(server.port);
  for (std::string host : std::vector<std::string>{
           "localhost:" + port, "127.0.0.1", "LOCALHOST:" + port, "127.0.0.2:" + port,
           "[::1]:" + port, "0x7f000001:" + port, "127.0.0.1:" + std::to_string(server.port + 1),
           "evil.example",
                           // Byte for byte: no percent-decoding before the comparison.
           "127.0.0.1%3a" + port, "127.0.0.1%3A" + port, "127%2e0.0.1:" + port}) {
    // Each host is tried on the page, on the result and on "/". "/" would otherwise answer 404, so
    // the host check comes before any route is matched.
    for (std::string path : {server.prefix, server.prefix + "result", std::string("/")}) {
      std::string reply = rawExchange(server.port, "GET " + path + " HTTP/1.1\r\nHost: " + host +
                                                       "\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(rawStatus(reply), 403) << host << " " << path;
      EXPECT_EQ(rawBody(reply), "interdit\n") << host;
      EXPECT_EQ(rawHeader(reply, "Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(rawHeader(reply, "X-Content-Type-Options"), "nosniff");
    }
  }
  std::string foreignMethod =
      rawExchange(server.port, "PROPFIND " + server.prefix +
                                   "render HTTP/1.1\r\nHost: localhost:" + port + "\r\n\r\n");
  // A method the library does not know, sent with a wrong host, gets 403 rather than the 405 that
  // route would give.
  EXPECT_EQ(rawStatus(foreignMethod), 403);
  std::string noHost =
      rawExchange(server.port, "GET " + server.prefix + " HTTP/1.1\r\nConnection: close\r\n\r\n");
  // A request with no Host header at all is refused as well.
  EXPECT_EQ(rawStatus(noHost), 403);
  std::string good =
      rawExchange(server.port, "GET " + server.prefix + " HTTP/1.1\r\nHost: " + server.hostPort +
                                   "\r\nConnection: close\r\n\r\n");
  // The same request with the exact listener address succeeds, so the refusals above come from the
  // host alone.
  EXPECT_EQ(rawStatus(good), 200);
}

}  // namespace valix
