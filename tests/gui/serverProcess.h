#pragma once
#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace valix {

// The real executable started without arguments (VALIX_BROWSER=none, TMPDIR pointing into a
// folder of the test's own, standard error into a file there), with the address it printed. Killed
// and cleaned up on destruction unless it has ended by itself.
class serverProcess {
 public:
  // environment: "NAME=value" entries that replace the defaults (VALIX_BROWSER=none, TMPDIR)
  // or add to the test's own environment. shellSetup: commands a shell runs before it becomes
  // the server (limits, ignored signals), empty to start the server directly.
  explicit serverProcess(const std::vector<std::string>& environment = {},
                         const std::string& shellSetup = {});
  ~serverProcess();
  serverProcess(const serverProcess&) = delete;
  serverProcess& operator=(const serverProcess&) = delete;

  bool started() const { return port > 0; }
  // The process's exit status once it has ended within `limit`; nothing while it runs.
  std::optional<int> waitExit(std::chrono::milliseconds limit);
  // The "valix-…" folder the process made inside its TMPDIR (empty path when there is none).
  std::filesystem::path folder() const;
  // What the process has written on its standard error so far.
  std::string errorOutput() const;
  // A client for 127.0.0.1:port with timeouts long enough for any render.
  std::unique_ptr<httplib::Client> client() const;

  std::string address;   // the printed line, without its line feed
  std::string hostPort;  // "127.0.0.1:port"
  std::string prefix;    // "/" + token + "/"
  int port = 0;
  pid_t pid = -1;
  std::filesystem::path tempRoot;

 private:
  bool ended_ = false;
};

// Sends `request` as it is on a new connection to 127.0.0.1:port and returns everything the
// server sends until it closes the connection or `quiet` passes without a byte.
std::string rawExchange(int port, const std::string& request,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(3000));

// A connection kept open by the test, for heartbeats and uploads sent in pieces.
class rawConnection {
 public:
  explicit rawConnection(int port);
  ~rawConnection();
  rawConnection(const rawConnection&) = delete;
  rawConnection& operator=(const rawConnection&) = delete;

  bool send(const std::string& bytes);
  // Tells the server that nothing more will be sent; the answer can still be read.
  void halfClose();
  // Reads until `marker` has arrived (true) or `limit` passes or the peer closes (false).
  bool readUntil(const std::string& marker, std::chrono::milliseconds limit);
  void close();

  std::string received;

 private:
  int fd_ = -1;
};

// The value of a header in a raw response ("" when absent); the status code of its first line.
std::string rawHeader(const std::string& response, const std::string& name);
int rawStatus(const std::string& response);
std::string rawBody(const std::string& response);

// The whole content of a file (empty when it cannot be read).
std::string fileBytes(const std::filesystem::path& path);

// A WAV file's bytes: `channels` channels of `bits` bits at rateHz (8, 16, 24: integer PCM;
// 64: IEEE float), frames frames, each sample given by sample(frame, channel) in full scale ±1.
std::string wavFile(int rateHz, int channels, int bits, std::size_t frames,
                    const std::function<double(std::size_t, int)>& sample);

// The query string of a render with the page's default settings (3D, WAV, ext=wav), with
// `changes` applied: a value replaces the key's (appended when the key is new), nothing
// removes the key.
using queryChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
std::string renderQuery(const queryChanges& changes = {});

}  // namespace valix
