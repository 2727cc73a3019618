/*
 * Checks the server's progress route, which answers a JSON object with the keys actif, phase and
 * pourcent. progressNow fetches it through a given client and checks status and headers on every
 * call. The first test checks the idle answer and the route's refusals for wrong paths, tokens,
 * hosts and methods. The second polls from one client while another thread runs a render through
 * its own client, then checks the phases and percents it saw.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "renderFixtures.h"
#include "serverTest.h"

namespace valix {

namespace {

using progressRoute = serverTest;

// Records a failure and returns an empty JSON value when no response came; the status and header
// checks run only on a real response.
nlohmann::json progressNow(const serverProcess& server, httplib::Client& client) {
  auto r = client.Get(server.prefix + "progres");
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  return nlohmann::json::parse(r->body);
}

}  // namespace

TEST_F(progressRoute, idleOutsideRendersAndGuardedLikeEveryRoute) {
  EXPECT_EQ(progressNow(server, *client),
            nlohmann::json::parse(R"({"actif":false,"phase":"","pourcent":0})"));
  // The token is the 32 characters after the prefix's leading slash; flipping its first character
  // between 'a' and 'b' gives a token of the same length that must not match.
  const std::string token = server.prefix.substr(1, 32);
  std::string other = token;
  other[0] = other[0] == 'a' ? 'b' : 'a';
  struct row {
    std::string method, path, host;
    int status;
  } rows[] = {
      {"GET", "/progres", server.hostPort, 404},
      {"GET", "/" + other + "/progres", server.hostPort, 404},
      {"GET", server.prefix + "progres/", server.hostPort, 404},
      {"GET", server.prefix + "progres", "localhost:" + std::to_string(server.port), 403},
      {"GET", server.prefix + "progres", "evil.example", 403},
      {"POST", server.prefix + "progres", server.hostPort, 405},
      {"HEAD", server.prefix + "progres", server.hostPort, 200},
  };
  // Raw requests let each row set its own method and Host header: wrong paths, wrong tokens and a
  // trailing slash give 404, any Host other than the exact host and port gives 403 even on the
  // right port, POST gives 405, and HEAD is answered like GET.
  for (const row& r : rows) {
    const std::string reply =
        rawExchange(server.port, r.method + " " + r.path + " HTTP/1.1\r\nHost: " + r.host +
                                     "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rawStatus(reply), r.status) << r.method << " " << r.path << " " << r.host;
  }
}

// Polled from another connection while a render holds the work lock, the route answers at once
// with the running phase, its percent rising within each phase, and goes idle afterwards.
TEST_F(progressRoute, followsARunningRender) {
  const std::string body = toneTrack(44100, 90);
  std::atomic<bool> finished{false};
  int renderStatus = 0;
  // The render gets its own thread and client, so the polls travel over another connection while
  // the render is under way; finished is atomic because the main thread reads it in its loop.
  std::thread render([&] {
    auto renderClient = server.client();
    auto r = postRender(server, *renderClient, {{"mode", "8d"}, {"flac", "1"}}, body);
    renderStatus = r ? r->status : -1;
    finished = true;
  });
  auto poller = server.client();
  std::vector<nlohmann::json> seen;
  // Polls every 50 ms until the render returns; the last polls may already see the idle answer.
  while (!finished) {
    seen.push_back(progressNow(server, *poller));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  render.join();
  ASSERT_EQ(renderStatus, 200);

  std::set<std::string> phases;
  std::string phase;
  int percent = 0;
  for (const auto& p : seen) {
    if (!p["actif"].get<bool>()) continue;
    const auto now = p["phase"].get<std::string>();
    const int value = p["pourcent"].get<int>();
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 100);
    // Within one phase the percent must never fall; a change of phase resets the comparison, so a
    // new phase may start lower.
    if (now == phase) {
      EXPECT_GE(value, percent) << now;
    }
    phase = now;
    percent = value;
    phases.insert(now);
  }
  // The long 8D stretch and the FLAC encoding are both long enough to be seen, with a share
  // between their ends.
  EXPECT_TRUE(phases.contains("rendu 8D")) << seen.size() << " polls";
  // At least one poll must catch the 8D phase strictly between 0 and 100, showing that the share
  // is reported while the phase runs, not only at its ends.
  EXPECT_TRUE(std::ranges::any_of(seen, [](const nlohmann::json& p) {
    return p["phase"] == "rendu 8D" && p["pourcent"] > 0 && p["pourcent"] < 100;
  }));
  EXPECT_EQ(progressNow(server, *client)["actif"], false);
}

}  // namespace valix
