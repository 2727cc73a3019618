#include "gui/boundedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "gui/byteSize.h"
#include "gui/replies.h"
#include "gui/requestHead.h"

namespace valix {

namespace {

// After refusing a head, what is still read and dropped, and for how long at most, so that
// closing the connection does not reset it before the client has read the answer.
constexpr std::size_t drainBytes = 1 << 20;
constexpr int drainQuietMs = 1000;
// Reads ahead in blocks of this size; larger reads of a body go straight to the caller.
constexpr std::size_t readBlockBytes = 65536;
// What the library is told a method it does not know is, while it parses the head.
constexpr std::string_view standInMethod = "OPTIONS";
// Longest wait for the rest of a head once its first byte has come. A browser sends a head in
// one piece; a client that trickles one in, or stops in the middle, would hold a thread for as
// long as it likes. Bodies and idle kept-alive connections keep no limit: an upload, a render
// and the heartbeat take as long as they take.
constexpr auto headLimit = std::chrono::seconds(30);

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                 : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0 || address.ss_family != AF_INET) return;
  const auto& in = reinterpret_cast<const sockaddr_in&>(address);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(in.sin_port);
}

// One connection's socket, read through a buffer that the head is scanned in before the
// library reads it. Blocking; the one time limit is the head's (headLimit).
class connectionStream : public httplib::Stream {
 public:
  explicit connectionStream(int fd) : fd_(fd) {}

  bool is_readable() const override { return true; }
  // Only whether a write can proceed: a client that has stopped sending still gets its answer.
  bool is_writable() const override {
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, -1) > 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
  }

  ssize_t read(char* ptr, std::size_t size) override {
    if (pending() == 0) {
      if (size >= readBlockBytes) return receive(ptr, size);
      if (const ssize_t n = fill(); n <= 0) return n;
    }
    const std::size_t n = std::min(size, pending());
    buffer_.copy(ptr, n, used_);
    used_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    while (true) {
      ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    addressOf(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

  // Waits, without a time limit, until the next request's first byte or the end of the
  // connection; false at the end.
  bool awaitRequest() { return pending() > 0 || fill() > 0; }

  // Reads until the pending bytes hold a complete head or the bounds are passed; an incomplete
  // head when the connection ends or headLimit passes first.
  requestHead readHead() {
    const auto end = std::chrono::steady_clock::now() + headLimit;
    while (true) {
      requestHead head = scanHead(std::string_view(buffer_).substr(used_));
      if (head.state != headState::incomplete) return head;
      if (!readableBefore(end) || fill() <= 0) return head;
    }
  }

  // Replaces the first `length` pending bytes by `text`.
  void replacePending(std::size_t length, std::string_view text) {
    buffer_.replace(used_, length, text);
  }

 private:
  std::size_t pending() const { return buffer_.size() - used_; }

  ssize_t receive(char* ptr, std::size_t size) {
    while (true) {
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  // Appends one block read from the socket: the bytes appended, 0 at the end of the
  // connection, -1 on an error.
  ssize_t fill() {
    if (used_ > 0) {
      buffer_.erase(0, used_);
      used_ = 0;
    }
    const std::size_t before = buffer_.size();
    buffer_.resize(before + readBlockBytes);
    ssize_t n = receive(buffer_.data() + before, readBlockBytes);
    buffer_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return n;
  }

  // Whether the socket has something to read (bytes, its end or an error) before `end`.
  bool readableBefore(std::chrono::steady_clock::time_point end) const {
    while (true) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready > 0) return true;
      if (ready == 0 || errno != EINTR) return false;
    }
  }

  int fd_;
  std::string buffer_;
  std::size_t used_ = 0;
};

// The plain-text error form, written straight to the socket, for a request that never
// reaches the library.
void refuseHead(connectionStream& stream) {
  httplib::Response res;
  plainError(res, 431, "en-têtes trop gros (" + byteSize(maxHeadBytes) + " maximum)");
  std::string text = "HTTP/1.1 431 Request Header Fields Too Large\r\n";
  for (const auto& [name, value] : res.headers) text += name + ": " + value + "\r\n";
  text += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n";
  text += res.body;
  for (std::size_t sent = 0; sent < text.size();) {
    ssize_t n = stream.write(text.data() + sent, text.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(stream.socket(), SHUT_WR);
  char dropped[readBlockBytes];
  for (std::size_t seen = 0; seen < drainBytes;) {
    pollfd p{stream.socket(), POLLIN, 0};
    if (::poll(&p, 1, drainQuietMs) <= 0) return;
    ssize_t n = ::recv(stream.socket(), dropped, sizeof dropped, 0);
    if (n <= 0) return;
    seen += static_cast<std::size_t>(n);
  }
}

}  // namespace

void boundedServer::deepenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

bool boundedServer::process_and_close_socket(socket_t sock) {
  connectionStream stream(sock);
  bool served = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && stream.awaitRequest(); --left) {
    requestHead head = stream.readHead();
    if (head.state == headState::tooLarge) {
      refuseHead(stream);
      break;
    }
    if (head.state != headState::complete) break;
    std::string method(head.method);
    const bool foreign = !method.empty() && !libraryMethod(method);
    if (foreign) stream.replacePending(method.size(), standInMethod);
    bool closed = false;
    served = process_request(stream, left == 1 || foreign, closed, [&](httplib::Request& req) {
      req.headers.erase("Host");
      for (const std::string& host : head.hosts) req.headers.emplace("Host", host);
      if (foreign) req.method = method;
    });
    if (!served || closed || foreign) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace valix
