#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "renderFixtures.h"

namespace valix {

using namespace std::chrono;

namespace {

// A heartbeat stream as the page opens it.
std::unique_ptr<rawConnection> openHeartbeat(const serverProcess& server) {
  auto beat = std::make_unique<rawConnection>(server.port);
  beat->send("GET " + server.prefix + "alive HTTP/1.1\r\nHost: " + server.hostPort + "\r\n\r\n");
  EXPECT_TRUE(beat->readUntil(": ok\n\n", seconds(5)));
  return beat;
}

}  // namespace

// The process ends on its own about 5 s after the page's last heartbeat closed; the bounds
// here only say "not before the grace time" and "well within a minute".
TEST(lifetime, endsAfterThePageClosesAndRemovesItsFolder) {
  serverProcess server;
  ASSERT_TRUE(server.started());
  auto folder = server.folder();
  ASSERT_TRUE(std::filesystem::exists(folder));
  auto beat = openHeartbeat(server);
  beat->readUntil(":\n\n", seconds(2));  // the page reads what it gets
  beat->close();
  EXPECT_FALSE(server.waitExit(milliseconds(4500)).has_value()) << "ended before the grace time";
  auto status = server.waitExit(seconds(30));
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(lifetime, reloadKeepsItAlive) {
  serverProcess server;
  ASSERT_TRUE(server.started());
  auto beat = openHeartbeat(server);
  for (int reload = 0; reload < 3; ++reload) {
    beat->close();
    std::this_thread::sleep_for(milliseconds(800));
    beat = openHeartbeat(server);
    std::this_thread::sleep_for(seconds(3));
  }
  // Two pages: closing one of them changes nothing.
  auto second = openHeartbeat(server);
  beat->close();
  EXPECT_FALSE(server.waitExit(seconds(8)).has_value());
  auto page = server.client()->Get(server.prefix);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  second->close();
  auto status = server.waitExit(seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

// A render holds the work lock while its upload is still arriving; meanwhile the heartbeat
// and the page are answered, `activite` waits for the render's own bytes, and closing the
// page ends the process in the middle of it all.
TEST(lifetime, workLockOrdersRoutesAndClosingAbandonsRender) {
  serverProcess server;
  ASSERT_TRUE(server.started());
  std::string track = toneTrack(8000, 2);
  // Declared before the upload: should a check fail, the upload closes first and frees it.
  std::future<httplib::Result> activity;
  rawConnection upload(server.port);
  upload.send("POST " + server.prefix + "render?" + renderQuery() + " HTTP/1.1\r\nHost: " +
              server.hostPort + "\r\nContent-Length: " + std::to_string(track.size()) + "\r\n\r\n" +
              track.substr(0, 1000));
  std::this_thread::sleep_for(seconds(1));  // lets the render take the lock
  activity = std::async(std::launch::async,
                        [&] { return server.client()->Get(server.prefix + "activite"); });
  auto beat = openHeartbeat(server);
  auto page = server.client()->Get(server.prefix);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(activity.wait_for(seconds(1)), std::future_status::timeout)
      << "activite answered while a render held the lock";
  upload.send(track.substr(1000));
  ASSERT_TRUE(upload.readUntil("}", seconds(120))) << upload.received;
  EXPECT_EQ(rawStatus(upload.received), 200);
  auto bytes = activity.get();
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(bytes->body.empty()) << "activite did not wait for the render";

  // Now a render that never finishes its upload, and the page closes.
  rawConnection stalled(server.port);
  stalled.send("POST " + server.prefix + "render?" + renderQuery() + " HTTP/1.1\r\nHost: " +
               server.hostPort + "\r\nContent-Length: " + std::to_string(track.size()) +
               "\r\n\r\n" + track.substr(0, 1000));
  auto folder = server.folder();
  beat->close();
  auto status = server.waitExit(seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace valix
