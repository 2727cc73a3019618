/*
 * Starts a real server, sends it malformed requests over raw sockets, then checks that the process
 * is still running and still renders. Each request goes on its own connection, which is read for
 * at most 300 ms. After each one, a zero-wait waitExit reaps the process if it has died and fails
 * the test, naming the request. A page connection held open throughout keeps the server from
 * stopping on its own.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "renderFixtures.h"

namespace valix {

// Malformed requests, headers, queries and bodies: each gets some answer or a closed
// connection, and the server keeps serving afterwards.
TEST(fuzz, malformedInputDoesNotStopTheServer) {
  serverProcess server;
  ASSERT_TRUE(server.started());
  const std::string host = "Host: " + server.hostPort + "\r\n";
  const std::string p = server.prefix;
  // A page stays open throughout: the heartbeats opened and closed below would otherwise let
  // the watchdog end the process normally.
  rawConnection page(server.port);
  page.send("GET " + p + "alive HTTP/1.1\r\n" + host + "\r\n");
  // Waits for the heartbeat's first reply, so the page counts as open before any malformed input
  // arrives.
  ASSERT_TRUE(page.readUntil(": ok\n\n", std::chrono::seconds(5)));
  std::vector<std::string> requests = {
      "",
      "\r\n\r\n",
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET " + p + "\r\n\r\n",
      "GET " + p + " HTTP/9.9\r\n" + host + "\r\n",
      "BREW " + p + " HTTP/1.1\r\n" + host + "\r\n",
      "GET " + p + std::string(20000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
      "GET " + p + " HTTP/1.1\r\n" + host + "X: " + std::string(100000, 'b') + "\r\n\r\n",
      "GET " + p + " HTTP/1.1\r\n" + host + "NoColon\r\n\r\n",
      "GET " + p + "%zz%00%ff HTTP/1.1\r\n" + host + "\r\n",
      "GET " + p + "result HTTP/1.1\r\n" + host + "Range: bytes=--\r\n\r\n",
      "GET " + p + "result HTTP/1.1\r\n" + host + "Range: bytes=0-1," + std::string(6000, ',') +
          "\r\n\r\n",
      "GET " + p + "result HTTP/1.1\r\n" + host + "If-Modified-Since: \x01\x02\r\n\r\n",
      "GET " + p + "alive HTTP/1.1\r\n" + host + "Range: bytes=0-0\r\n\r\n",
      "HEAD " + p + "alive HTTP/1.1\r\n" + host + "\r\n",
      "POST " + p + "render?%%%&&&===&dosage=%ff%fe HTTP/1.1\r\n" + host +
          "Content-Length: 3\r\n\r\nabc",
      "POST " + p + "render?" + renderQuery() + " HTTP/1.1\r\n" + host +
          "Content-Length: 10\r\n\r\nabc",
      "POST " + p + "render?" + renderQuery() + " HTTP/1.1\r\n" + host +
          "Transfer-Encoding: chunked\r\n\r\n5\r\nab",
      "POST " + p + "render?" + renderQuery() + " HTTP/1.1\r\n" + host +
          "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n",
      "POST " + p + "render?" + renderQuery() + " HTTP/1.1\r\n" + host +
          "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
      "POST " + p + "analyze?ext=wav HTTP/1.1\r\n" + host +
          "Content-Length: 3\r\nContent-Length: 9\r\n\r\nabc",
      "POST " + p + "analyze?ext=mp3 HTTP/1.1\r\n" + host +
          "Expect: 100-continue\r\nContent-Length: 4\r\n\r\nabcd",
      "POST " + p + "analyze?ext=flac HTTP/1.1\r\n" + host + "Content-Length: 4\r\n\r\nfLaC",
      "GET " + p + " HTTP/1.1\r\n" + host + "Connection: keep-alive\r\n\r\nGET " + p +
          "nothing HTTP/1.1\r\n" + host + "\r\nGARBAGE\r\n\r\n",
  };
  // Random bytes as uploads of every accepted extension, and as whole requests.
  std::mt19937_64 random(20261215);
  // The fixed seed makes the noise the same on every run.
  for (int i = 0; i < 12; ++i) {
    // Between 1 and 5000 bytes, each one random.
    std::string noise(1 + random() % 5000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const char* ext = i % 3 == 0 ? "wav" : i % 3 == 1 ? "mp3" : "flac";
    // Each body begins with the leading bytes of its format, followed by the noise.
    std::string start = i % 3 == 0 ? "RIFF" : i % 3 == 2 ? "fLaC" : "ID3";
    requests.push_back("POST " + p + "analyze?ext=" + ext + " HTTP/1.1\r\n" + host +
                       "Content-Length: " + std::to_string(start.size() + noise.size()) +
                       "\r\n\r\n" + start + noise);
    requests.push_back(noise);
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    rawConnection c(server.port);
    c.send(requests[i]);
    // The marker is not expected, so this waits until the server closes or 300 ms pass.
    c.readUntil(std::string(1, '\0') + "none", std::chrono::milliseconds(300));
    // A zero limit checks the process once, without waiting.
    ASSERT_FALSE(server.waitExit(std::chrono::milliseconds(0)).has_value())
        << "the server died on request " << i << ": " << requests[i].substr(0, 200);
  }
  // Connections that vanish half-way through an upload.
  std::string track = toneTrack(8000, 1);
  // Each connection sends the head and 1/2, 1/3 and so on down to 1/6 of the track, then closes
  // when the loop iteration ends.
  for (int i = 0; i < 5; ++i) {
    rawConnection c(server.port);
    c.send("POST " + p + "render?" + renderQuery() + " HTTP/1.1\r\n" + host + "Content-Length: " +
           std::to_string(track.size()) + "\r\n\r\n" + track.substr(0, track.size() / (i + 2)));
  }
  // Gives any crash caused by the cut uploads 200 ms to show.
  EXPECT_FALSE(server.waitExit(std::chrono::milliseconds(200)).has_value()) << "the server died";
  auto client = server.client();
  // The page itself and a full render must still work after all of the above.
  auto again = client->Get(p);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  auto render = postRender(server, *client, {}, track);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->status, 200) << render->body;
}

}  // namespace valix
