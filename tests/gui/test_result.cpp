/*
 * Exercises the `result` route on a running server: after one real render it checks the whole-file
 * headers, single and multipart byte ranges, the range errors, the conditional headers, and that a
 * slow reader blocks no later render. The fixture renders a short tone in `SetUp` and keeps the
 * bytes of `resultat.wav` read from the server's folder. Every test then compares the server's
 * replies against that copy. The helper `get` sends the same request as GET or as HEAD.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gui/httpDate.h"
#include "serverProcess.h"
#include "serverTest.h"

namespace valix {

namespace {

// One short render so that `result` has a file to serve.
class result : public serverTest {
 protected:
  void SetUp() override {
    serverTest::SetUp();
    // The base `SetUp` may fail fatally, for instance when the server does not start; without this
    // return the render would use a client that is not there.
    if (HasFatalFailure()) return;
    // The lambda gives each sample from its frame index `f`, here a 440 Hz sine at half scale.
    std::string wav = wavFile(44100, 2, 16, 2 * 44100, [](std::size_t f, int) {
      return 0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(f) / 44100);
    });
    auto r = client->Post(server.prefix + "render?" + renderQuery(), wav, "audio/wav");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    file = fileBytes(server.folder() / "resultat.wav");
    // A file above 1000 bytes keeps every fixed offset used below, such as 100 or the last 10
    // bytes, inside it.
    ASSERT_GT(file.size(), 1000u);
  }

  // With `head` set, HEAD is sent; the same headers are expected, and the body comes back empty.
  httplib::Result get(const httplib::Headers& headers, bool head = false) {
    return head ? client->Head(server.prefix + "result", headers)
                : client->Get(server.prefix + "result", headers);
  }

  std::string file;
};

}  // namespace

TEST_F(result, wholeFileWithHeaders) {
  for (bool head : {false, true}) {
    auto r = get({}, head);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "audio/wav");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(file.size()));
    auto modified = parseHttpDate(r->get_header_value("Last-Modified"));
    ASSERT_TRUE(modified.has_value());
    auto onDisk = std::filesystem::last_write_time(server.folder() / "resultat.wav");
    // `Last-Modified` has one-second resolution, so the file's write time is taken to the system
    // clock and cut to whole seconds before the comparison.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(onDisk).time_since_epoch());
    EXPECT_EQ(*modified, seconds.count());
    EXPECT_EQ(r->body, head ? "" : file);
  }
}

TEST_F(result, singleRanges) {
  // Each row gives the start and length the server should pick. A suffix "-10" means the last 10
  // bytes, and "100-" runs to the end. An end past the file is cut to the last byte, so "size-5"
  // to "size+100" yields 5 bytes. For "bytes=0-43" the header expected is "bytes 0-43/size".
  std::uint64_t size = file.size();
  struct row {
    std::string range;
    std::uint64_t start, length;
  } rows[] = {
      {"bytes=0-43", 0, 44},
      {"bytes=-10", size - 10, 10},
      {"bytes=100-", 100, size - 100},
      {"bytes=" + std::to_string(size - 5) + "-" + std::to_string(size + 100), size - 5, 5},
  };
  for (const row& r : rows) {
    for (bool head : {false, true}) {
      auto answer = get({{"Range", r.range}}, head);
      ASSERT_TRUE(answer) << r.range;
      EXPECT_EQ(answer->status, 206) << r.range;
      EXPECT_EQ(answer->get_header_value("Content-Range"),
                "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) +
                    "/" + std::to_string(size))
          << r.range;
      EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(r.length));
      EXPECT_EQ(answer->get_header_value("Content-Type"), "audio/wav");
      EXPECT_EQ(answer->body, head ? "" : file.substr(r.start, r.length)) << r.range;
    }
  }
}

TEST_F(result, multipleRanges) {
  // Three ranges, the last a suffix of 2 bytes, must come back as one multipart/byteranges body.
  auto r = get({{"Range", "bytes=0-3,40-43,-2"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 206);
  std::string type = r->get_header_value("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  // The boundary is whatever the server chose, so it is read back from the Content-Type header.
  std::string boundary = type.substr(type.find('=') + 1);
  std::string size = std::to_string(file.size());
  std::string last = std::to_string(file.size() - 2) + "-" + std::to_string(file.size() - 1);
  // Each part is the boundary line, Content-Range, Content-Type and a blank line, then its bytes
  // and CRLF. The body closes with the boundary followed by "--".
  std::string expected = "--" + boundary + "\r\nContent-Range: bytes 0-3/" + size +
                         "\r\nContent-Type: audio/wav\r\n\r\n" + file.substr(0, 4) + "\r\n--" +
                         boundary + "\r\nContent-Range: bytes 40-43/" + size +
                         "\r\nContent-Type: audio/wav\r\n\r\n" + file.substr(40, 4) + "\r\n--" +
                         boundary + "\r\nContent-Range: bytes " + last + "/" + size +
                         "\r\nContent-Type: audio/wav\r\n\r\n" + file.substr(file.size() - 2) +
                         "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(r->body, expected);
  EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(expected.size()));
}

TEST_F(result, rangesOutsideOrMalformed) {
  std::string size = std::to_string(file.size());
  for (std::string range : {"bytes=" + size + "-", "bytes=" + size + "-" + size + "0"}) {
    auto r = get({{"Range", range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 416) << range;
    EXPECT_EQ(r->get_header_value("Content-Range"), "bytes */" + size);
  }
  // An end before its start, a unit other than bytes and an unreadable spec are all refused with
  // 416.
  for (std::string range : {"bytes=5-1", "lines=0-1", "bytes=x"}) {
    auto r = get({{"Range", range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 416) << range;
  }
  // Overlapping ranges adding up to more than the file get the file once.
  auto whole = get({{"Range", "bytes=0-,0-"}});
  ASSERT_TRUE(whole);
  // The whole file comes as a plain 200, not as a two-part 206.
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, file);
}

TEST_F(result, conditionalRequests) {
  auto first = get({});
  ASSERT_TRUE(first);
  std::string modified = first->get_header_value("Last-Modified");
  std::time_t t = parseHttpDate(modified).value();

  auto same = get({{"If-Modified-Since", modified}});
  ASSERT_TRUE(same);
  // A date equal to the file's own date counts as not modified; the 304 has no body but repeats
  // `Last-Modified`.
  EXPECT_EQ(same->status, 304);
  EXPECT_EQ(same->body, "");
  EXPECT_EQ(same->get_header_value("Last-Modified"), modified);
  auto later = get({{"If-Modified-Since", httpDate(t + 3600)}});
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 304);
  auto earlier = get({{"If-Modified-Since", httpDate(t - 1)}});
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->status, 200);
  EXPECT_EQ(earlier->body, file);
  // A date that cannot be read is ignored, so the file is sent as if no condition were given.
  auto garbage = get({{"If-Modified-Since", "not a date"}});
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->status, 200);

  auto unmodified = get({{"If-Unmodified-Since", httpDate(t - 1)}});
  ASSERT_TRUE(unmodified);
  // The file changed after the given date, so the precondition fails with 412.
  EXPECT_EQ(unmodified->status, 412);

  // If-Range keeps the range only for the file's own date.
  auto kept = get({{"Range", "bytes=0-9"}, {"If-Range", modified}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 206);
  EXPECT_EQ(kept->body, file.substr(0, 10));
  auto dropped = get({{"Range", "bytes=0-9"}, {"If-Range", httpDate(t - 60)}});
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->status, 200);
  EXPECT_EQ(dropped->body, file);
}

TEST_F(result, rangesOnlyOnTheResult) {
  // Other routes answer whole, whatever the Range header says.
  auto page = client->Get(server.prefix, {{"Range", "bytes=100000-200000"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Range"), "");
  auto activity = client->Get(server.prefix + "activite", {{"Range", "bytes=0-1"}});
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->status, 200);
  // A body longer than 2 bytes shows that "bytes=0-1" was not applied.
  EXPECT_GT(activity->body.size(), 2u);
}

// A reader that takes its time over the result holds up no render: the next one completes while
// the earlier file is still being sent, and the reader still receives that file whole.
TEST_F(result, aSlowReaderHoldsUpNoRender) {
  // 60 s of 24-bit stereo: 16 MB, more than the loopback's socket buffers take in, so the
  // server is still sending when the next render comes.
  const std::string minute = wavFile(44100, 2, 16, 60 * 44100, [](std::size_t f, int) {
    return 0.5 * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(f) / 44100);
  });
  auto big = client->Post(server.prefix + "render?" + renderQuery(), minute, "audio/wav");
  ASSERT_TRUE(big);
  ASSERT_EQ(big->status, 200) << big->body;
  // The bytes of the first render, kept before a later render replaces the file.
  const std::string earlier = fileBytes(server.folder() / "resultat.wav");

  rawConnection reader(server.port);
  reader.send("GET " + server.prefix + "result HTTP/1.1\r\nHost: " + server.hostPort +
              "\r\nConnection: close\r\n\r\n");
  // Only the head is read. After that the reader stops draining the socket, so the server stays
  // blocked sending the body.
  ASSERT_TRUE(reader.readUntil("\r\n\r\n", std::chrono::seconds(10)));
  auto bounded = server.client();
  // A separate client with a 60-second read timeout: a render held up by the reader fails the
  // assertion below instead of waiting on.
  bounded->set_read_timeout(60, 0);
  auto next = bounded->Post(server.prefix + "render?" + renderQuery(),
                            wavFile(44100, 2, 16, 4410, [](std::size_t, int) { return 0.25; }),
                            "audio/wav");
  ASSERT_TRUE(next) << "the render waited for the reader";
  EXPECT_EQ(next->status, 200);

  // The marker never arrives, so this gathers everything the server sends until it closes the
  // connection, as asked by `Connection: close`, or until 30 seconds pass.
  reader.readUntil(std::string(1, '\0') + "never", std::chrono::seconds(30));
  EXPECT_EQ(reader.received.substr(reader.received.find("\r\n\r\n") + 4), earlier);
  // The second render did write a new file while the reader still held the first one.
  EXPECT_NE(fileBytes(server.folder() / "resultat.wav"), earlier);
}

}  // namespace valix
