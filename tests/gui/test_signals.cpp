#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <filesystem>
#include <thread>

#include "renderFixtures.h"

namespace valix {

using namespace std::chrono;

// SIGINT, SIGTERM and SIGHUP end the window road as the closing of the page does: status 0,
// the private folder and its result gone. Idle after a render, and in the middle of one (its
// upload only half sent, so that it holds the work lock).
TEST(signals, endTheServerAndRemoveItsFolder) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool duringRender : {false, true}) {
      serverProcess server;
      ASSERT_TRUE(server.started());
      auto client = server.client();
      auto done = postRender(server, *client, {}, toneTrack(8000, 1));
      ASSERT_TRUE(done);
      ASSERT_EQ(done->status, 200) << done->body;
      ASSERT_TRUE(std::filesystem::exists(server.folder() / "resultat.wav"));
      rawConnection upload(server.port);
      if (duringRender) {
        upload.send("POST " + server.prefix + "render?" + renderQuery() + " HTTP/1.1\r\nHost: " +
                    server.hostPort + "\r\nContent-Length: 100000\r\n\r\nRIFF");
        std::this_thread::sleep_for(milliseconds(300));  // lets the render take the lock
      }
      ::kill(server.pid, signal);
      auto status = server.waitExit(seconds(10));
      ASSERT_TRUE(status.has_value()) << strsignal(signal) << ": still running";
      EXPECT_EQ(*status, 0) << strsignal(signal);
      // Only the test's own capture of standard error may stay in the server's TMPDIR.
      for (const auto& entry : std::filesystem::directory_iterator(server.tempRoot)) {
        EXPECT_EQ(entry.path().filename(), "stderr") << strsignal(signal) << " " << duringRender;
      }
    }
  }
}

}  // namespace valix
