/*
 * Starts the server executable as a child process for the GUI tests and talks to it at the socket
 * level. The constructor makes a private temporary folder and merges environment entries. It
 * spawns the server, through a shell when setup commands are given, with standard output on a pipe
 * and standard error in a file. It then parses the first printed line into hostPort, prefix and
 * port; if port stays 0, started() reports that startup failed. rawConnection and the raw* helpers
 * send bytes exactly as given and pick the reply apart without an HTTP library, while wavFile and
 * renderQuery build upload bodies and render query strings.
 */
#include "serverProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace valix {

using namespace std::chrono;

namespace {

// Reads one line from fd within `limit`.
std::string readLine(int fd, milliseconds limit) {
  // Reads one byte at a time so nothing past the line feed is taken from fd, polling in 100 ms
  // steps until `limit` passes. A timeout, end of file or read error all give an empty string, and
  // any partial line read so far is dropped.
  std::string line;
  auto end = steady_clock::now() + limit;
  while (steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

serverProcess::serverProcess(const std::vector<std::string>& environment,
                             const std::string& shellSetup) {
  // mkdtemp fills in the XXXXXX in place; on failure tempRoot stays empty, port stays 0 and the
  // destructor has nothing to remove.
  char pattern[] = "/tmp/valix-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return;
  tempRoot = pattern;
  int out[2];
  // Both ends are close-on-exec, so the child keeps only the copy of the write end that the spawn
  // actions put on its standard output.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  // Later entries win: the defaults, then the test's own.
  std::map<std::string, std::string> wanted;
  // Keyed by the name with its '=', so PATH never matches PATHEXT; an entry without '=' keys as
  // the empty string, since npos + 1 wraps to 0.
  auto set = [&wanted](const std::string& entry) {
    wanted[entry.substr(0, entry.find('=') + 1)] = entry;
  };
  set("VALIX_BROWSER=none");
  set("TMPDIR=" + tempRoot.string());
  for (const std::string& entry : environment) set(entry);
  std::vector<std::string> env;
  // An inherited entry survives only when no wanted entry has the same name; the wanted ones
  // follow in the map's name order.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (!wanted.contains(entry.substr(0, entry.find('=') + 1))) env.push_back(entry);
  }
  for (const auto& [name, entry] : wanted) env.push_back(entry);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = VALIX_EXE;
  // The shell replaces itself with the server, which keeps its process id.
  std::vector<std::string> args = {exe};
  // With sh -c, the word after the script becomes $0, so the script's last line execs the server
  // path passed here.
  if (!shellSetup.empty()) args = {"/bin/sh", "-c", shellSetup + "\nexec \"$0\"", exe};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // dup2 clears close-on-exec on the copy, so the child's fd 1 is the pipe; the parent then closes
  // its own write end so that readLine sees end of file if the child exits before printing.
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  const std::string errors = (tempRoot / "stderr").string();
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int failed = ::posix_spawn(&pid, args[0].c_str(), &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  if (failed != 0) {
    pid = -1;
    ::close(out[0]);
    return;
  }
  address = readLine(out[0], seconds(20));
  ::close(out[0]);
  constexpr std::string_view scheme = "http://";
  if (!address.starts_with(scheme)) return;
  auto slash = address.find('/', scheme.size());
  if (slash == std::string::npos) return;
  hostPort = address.substr(scheme.size(), slash - scheme.size());
  prefix = address.substr(slash);
  port = std::atoi(hostPort.substr(hostPort.find(':') + 1).c_str());
}

serverProcess::~serverProcess() {
  // A process already reaped by waitExit is not signalled again, since by then its id may belong
  // to another process.
  if (pid > 0 && !ended_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!tempRoot.empty()) std::filesystem::remove_all(tempRoot, ec);
}

std::optional<int> serverProcess::waitExit(milliseconds limit) {
  if (pid <= 0) return std::nullopt;
  auto end = steady_clock::now() + limit;
  while (true) {
    int status = 0;
    // WNOHANG makes each check immediate, so a zero limit means exactly one check. Reaping sets
    // ended_, so the destructor leaves the process alone.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended_ = true;
      // A death by signal maps as shells report it: SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

std::filesystem::path serverProcess::folder() const {
  std::error_code ec;
  // Directory order is unspecified, so with several valix- entries any one may be returned; a
  // missing tempRoot sets ec and yields no entries.
  for (const auto& entry : std::filesystem::directory_iterator(tempRoot, ec)) {
    if (entry.path().filename().string().starts_with("valix-")) return entry.path();
  }
  return {};
}

std::string serverProcess::errorOutput() const { return fileBytes(tempRoot / "stderr"); }

std::unique_ptr<httplib::Client> serverProcess::client() const {
  auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
  c->set_read_timeout(600, 0);
  c->set_write_timeout(600, 0);
  c->set_connection_timeout(10, 0);
  return c;
}

std::string rawExchange(int port, const std::string& request, milliseconds quiet) {
  rawConnection c(port);
  c.send(request);
  // The marker is not expected to arrive, so reading ends when the peer closes, a read fails or
  // `quiet` has elapsed since the call.
  c.readUntil(std::string(1, '\0') + "never", quiet);
  return c.received;
}

// A failed connect leaves fd_ at -1, which makes send and readUntil return false at once.
rawConnection::rawConnection(int port) : fd_(connectTo(port)) {}

rawConnection::~rawConnection() { close(); }

bool rawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process; short sends loop until every byte is out.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

void rawConnection::halfClose() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

bool rawConnection::readUntil(const std::string& marker, milliseconds limit) {
  auto end = steady_clock::now() + limit;
  // The marker is searched in everything received so far, so a marker already present returns true
  // without reading; `limit` counts from the call, not between bytes.
  while (fd_ >= 0 && received.find(marker) == std::string::npos) {
    auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

void rawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string rawHeader(const std::string& response, const std::string& name) {
  // Only the head before the first blank line is searched, so body text cannot match.
  std::string head = response.substr(0, response.find("\r\n\r\n"));
  // The leading CRLF stops the status line and longer names from matching; the match is
  // case-sensitive and the first one wins. For a head ending in Content-Length: 5, the name
  // Content-Length gives 5.
  std::string wanted = "\r\n" + name + ": ";
  auto at = head.find(wanted);
  if (at == std::string::npos) return {};
  auto start = at + wanted.size();
  // For the last header no CRLF is left in head, so find gives npos and substr takes the rest.
  return head.substr(start, head.find("\r\n", start) - start);
}

int rawStatus(const std::string& response) {
  if (!response.starts_with("HTTP/1.1 ")) return 0;
  // A reply starting HTTP/1.1 404 Not Found gives 404; any other version gives 0.
  return std::atoi(response.substr(9, 3).c_str());
}

std::string rawBody(const std::string& response) {
  auto at = response.find("\r\n\r\n");
  // Chunked bodies are returned undecoded; a reply without a blank line gives an empty body.
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string wavFile(int rateHz, int channels, int bits, std::size_t frames,
                    const std::function<double(std::size_t, int)>& sample) {
  auto le = [](std::string& out, std::uint64_t v, int bytes) {
    // Lowest byte first; a negative sample cast to uint64 comes out as two's complement in the low
    // bytes.
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  int sampleBytes = bits / 8;
  std::uint64_t dataBytes = frames * static_cast<std::uint64_t>(channels * sampleBytes);
  std::string out = "RIFF";
  // The RIFF size counts everything after its own field: 36 bytes of header fields plus the data,
  // in a 44-byte header.
  le(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  le(out, 16, 4);
  le(out, bits == 64 ? 3 : 1, 2);  // 64 bits: IEEE float samples
  le(out, static_cast<std::uint64_t>(channels), 2);
  le(out, static_cast<std::uint64_t>(rateHz), 4);
  // At 44100 Hz, 2 channels and 16 bits, the byte rate is 176400 and the block align is 4.
  le(out, static_cast<std::uint64_t>(rateHz) * channels * sampleBytes, 4);
  le(out, static_cast<std::uint64_t>(channels * sampleBytes), 2);
  le(out, static_cast<std::uint64_t>(bits), 2);
  out += "data";
  le(out, dataBytes, 4);
  out.reserve(out.size() + dataBytes);
  // Largest positive value at each integer depth; any depth other than 8 or 16 uses the 24-bit
  // scale. At 16 bits, 0.4 becomes llround(13106.8) = 13107.
  double scale = bits == 8 ? 127 : bits == 16 ? 32767 : 8388607;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      if (bits == 64) {
        le(out, std::bit_cast<std::uint64_t>(sample(f, c)), 8);
        continue;
      }
      auto v = static_cast<std::int64_t>(std::llround(sample(f, c) * scale));
      // So silence (0) becomes 128 and -1.0 becomes 1.
      if (bits == 8) v += 128;  // 8-bit WAV is unsigned
      le(out, static_cast<std::uint64_t>(v), sampleBytes);
    }
  }
  return out;
}

std::string renderQuery(const queryChanges& changes) {
  // The page's defaults for a 3D render.
  std::vector<std::pair<std::string, std::string>> keys = {
      {"dosage", "0.8"},   {"retard", "10"},     {"salle", "0.3"},     {"tour", "12"},
      {"sens", "1"},       {"graves", "120"},    {"dose8", "0.85"},    {"angle", "60"},
      {"hauteur", "10"},   {"distance", "2.5"},  {"piece", "0.4"},     {"ecart", "50"},
      {"elevation", "40"}, {"contraste", "0.6"}, {"trajet", "sphere"}, {"mode", "3d"},
      {"ext", "wav"},
  };
  for (const auto& [key, value] : changes) {
    // Changes apply in order, so a later change to the same key overrides an earlier one.
    auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    // Removing an absent key does nothing; a replaced key keeps its place in the order.
    if (!value) {
      if (at != keys.end()) keys.erase(at);
    } else if (at != keys.end()) {
      at->second = *value;
    } else {
      keys.emplace_back(key, *value);
    }
  }
  std::string query;
  for (const auto& [key, value] : keys) {
    if (!query.empty()) query += '&';
    // Only values are percent-encoded; keys go out as given. With the change flac=1, the string
    // ends in ext=wav&flac=1.
    query += key + "=" + httplib::detail::encode_query_param(value);
  }
  return query;
}

}  // namespace valix
