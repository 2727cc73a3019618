#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "renderFixtures.h"
#include "serverTest.h"

namespace valix {

using namespace std::chrono;

namespace {

class hostile : public serverTest {};

// A figure from /proc/PID/status, in kB ("VmRSS", "voluntary_ctxt_switches" of one task...).
long statusField(const std::filesystem::path& status, const std::string& name) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

long residentKiB(pid_t pid) {
  return statusField("/proc/" + std::to_string(pid) + "/status", "VmRSS");
}

// Times every thread of the process has been put to sleep and woken up since it started.
long wakeups(pid_t pid) {
  long total = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    total += statusField(task.path() / "status", "voluntary_ctxt_switches");
  }
  return total;
}

// Threads of the process now.
std::size_t threadCount(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

// Processor time the process has used so far, user and system, in clock ticks (/proc/PID/stat:
// the 14th and 15th fields, counted after the parenthesised command name).
long processorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

// Polls `done` every 50 ms for at most `limit`; whether it became true.
bool within(seconds limit, const std::function<bool()>& done) {
  const auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

// Sends `head` then `repeat` copies of `line`, in blocks of about 1 MiB, stopping when the
// server has closed; then reads the answer.
std::string sendHead(int port, const std::string& head, const std::string& line,
                     std::size_t repeat) {
  rawConnection c(port);
  c.send(head);
  const std::size_t perBlock = std::max<std::size_t>(1, (1 << 20) / line.size());
  std::string block;
  for (std::size_t i = 0; i < perBlock; ++i) block += line;
  for (std::size_t sent = 0; sent < repeat; sent += perBlock) {
    if (!c.send(block)) break;
  }
  c.readUntil("\n\n\n", seconds(5));  // to the end of the answer, when the server closes
  return c.received;
}

}  // namespace

// Neither a token nor the right Host is needed to send a head: one endless header line of
// 64 MB, or a million short header lines, is refused with 431 in the plain-text error form
// after its first 64 KiB, and the server keeps no memory for it.
TEST_F(hostile, oversizedHeadsAreRefusedAndLeaveNoMemory) {
  // Warm up the server's own memory with an ordinary request first.
  ASSERT_EQ(client->Get(server.prefix)->status, 200);
  const long before = residentKiB(server.pid);
  ASSERT_GT(before, 0);
  struct row {
    const char* name;
    std::string head, line;
    std::size_t repeat;
  } rows[] = {
      {"one endless line", "GET / HTTP/1.1\r\nX: ", std::string(65536, 'a'), 1024},
      {"a million headers", "GET / HTTP/1.1\r\n", "X: a\r\n", 1000000},
      {"an endless request line", "GET /", std::string(65536, 'a'), 64},
      {"101 header lines",
       "GET " + server.prefix + " HTTP/1.1\r\nHost: " + server.hostPort + "\r\n", "X: a\r\n", 100},
  };
  for (const row& r : rows) {
    std::string reply = sendHead(server.port, r.head, r.line, r.repeat);
    EXPECT_EQ(rawStatus(reply), 431) << r.name;
    EXPECT_EQ(rawBody(reply), "en-têtes trop gros (64 Ko maximum)\n") << r.name;
    EXPECT_EQ(rawHeader(reply, "Content-Type"), "text/plain; charset=utf-8") << r.name;
    EXPECT_EQ(rawHeader(reply, "X-Content-Type-Options"), "nosniff") << r.name;
  }
  // Each connection's buffer is at most 64 KiB and goes with it; 8 MiB leaves room for the
  // threads' stacks and the allocator's own caches, and is far below the 64 MB line.
  EXPECT_LT(residentKiB(server.pid), before + 8192);
  // 100 header lines, and a head of exactly 64 KiB, are still served.
  const std::string start = "GET " + server.prefix + " HTTP/1.1\r\nHost: " + server.hostPort +
                            "\r\nConnection: close\r\n";
  std::string hundred = start;
  for (int i = 0; i < 98; ++i) hundred += "X: a\r\n";
  std::string full = start;
  for (int i = 0; i < 80; ++i) full += "X: " + std::string(790, 'a') + "\r\n";
  full += "Y: " + std::string(65536 - full.size() - 7, 'a') + "\r\n";
  for (const std::string& head : {hundred + "\r\n", full + "\r\n"}) {
    EXPECT_EQ(rawStatus(rawExchange(server.port, head)), 200) << head.size();
  }
  EXPECT_EQ(full.size() + 2, 65536u);
}

// A body that stops short of its Content-Length, its client half-closing the connection,
// gets the upload's message instead of a dropped connection.
TEST_F(hostile, shortBodyGetsItsMessage) {
  rawConnection c(server.port);
  c.send("POST " + server.prefix + "render?" + renderQuery() +
         " HTTP/1.1\r\nHost: " + server.hostPort + "\r\nContent-Length: 100000\r\n\r\nRIFF");
  c.halfClose();
  c.readUntil("\n\n\n", seconds(10));
  EXPECT_EQ(rawStatus(c.received), 400);
  EXPECT_EQ(rawBody(c.received), "fichier trop gros (2,4 Go maximum)\n");
}

// While the server accepts nothing (stopped), 400 connections still complete their handshake
// in the listener's queue instead of waiting for retransmissions.
TEST_F(hostile, aBurstOfConnectionsIsQueued) {
  constexpr int count = 400;
  ASSERT_EQ(::kill(server.pid, SIGSTOP), 0);
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fds.push_back(fd);
  }
  // A queued connection completes at once; one beyond the queue waits a second or more.
  int established = 0;
  for (int fd : fds) {
    pollfd p{fd, POLLOUT, 0};
    int soError = 0;
    socklen_t length = sizeof soError;
    if (::poll(&p, 1, 200) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 &&
        soError == 0) {
      ++established;
    }
  }
  for (int fd : fds) ::close(fd);
  ::kill(server.pid, SIGCONT);
  EXPECT_EQ(established, count);
  EXPECT_EQ(client->Get(server.prefix)->status, 200);
}

// Kept-alive connections that send nothing leave every server thread asleep.
TEST_F(hostile, idleConnectionsDoNotWakeTheServer) {
  std::vector<std::unique_ptr<rawConnection>> idle;
  for (int i = 0; i < 20; ++i) {
    auto c = std::make_unique<rawConnection>(server.port);
    c->send("GET " + server.prefix + "brain.js HTTP/1.1\r\nHost: " + server.hostPort + "\r\n\r\n");
    c->readUntil("\r\n\r\n", seconds(5));
    idle.push_back(std::move(c));
  }
  std::this_thread::sleep_for(milliseconds(200));
  const long before = wakeups(server.pid);
  std::this_thread::sleep_for(seconds(1));
  // The watchdog wakes once a second; a connection polled every 10 ms would wake 100 times.
  EXPECT_LT(wakeups(server.pid) - before, 20);
}

// A hundred heads cut off in the middle of a header line, their connections then closed by the
// client: every connection's thread ends, and the server goes back to sleep.
TEST_F(hostile, headsCutOffByTheClientEndTheirThreads) {
  const std::size_t before = threadCount(server.pid);
  constexpr std::size_t count = 100;
  {
    std::vector<std::unique_ptr<rawConnection>> cut;
    for (std::size_t i = 0; i < count; ++i) {
      cut.push_back(std::make_unique<rawConnection>(server.port));
      ASSERT_TRUE(cut.back()->send("GET " + server.prefix +
                                   " HTTP/1.1\r\nHost: " + server.hostPort + "\r\nX-a: "));
    }
    // Every connection is being served before the client closes them.
    ASSERT_TRUE(within(seconds(20), [&] { return threadCount(server.pid) > count; }))
        << threadCount(server.pid) << " threads";
  }
  EXPECT_TRUE(within(seconds(20), [&] { return threadCount(server.pid) <= before; }))
      << threadCount(server.pid) << " threads, " << before << " before";
  // Asleep again: a tenth of a second of processor time in two seconds at most, where one
  // thread spinning on a closed connection alone would take two.
  const long ticks = processorTicks(server.pid);
  std::this_thread::sleep_for(seconds(2));
  EXPECT_LT(processorTicks(server.pid) - ticks, ::sysconf(_SC_CLK_TCK) / 10);
}

}  // namespace valix
