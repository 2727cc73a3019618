#include "spatial/sofaFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "audio/sourceRate.h"
#include "spatial/sofaRead.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace valix {

namespace {

std::unexpected<error> refuse(std::string_view reason) { return sofaRefusal(reason); }

#ifndef _WIN32

// Longest a child may take over one file: libmysofa reads even the largest accepted file in well
// under a second; a damaged file that sends it round in circles is stopped.
constexpr std::chrono::seconds readLimit{30};

// The child's answer: a byte saying which, then either the refusal (its length, its text) or the
// measurements (rate, taps, directions, then the arrays of measuredSet in their declared order),
// written straight from the arrays and read straight into the parent's.
enum class answer : unsigned char { measurements, refusal };
constexpr std::uint64_t longestRefusal = 4096;

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

template <class T>
bool send(int fd, const std::vector<T>& v) {
  return writeAll(fd, v.data(), v.size() * sizeof(T));
}

bool sendAnswer(int fd, const result<measuredSet>& r) {
  if (!r) {
    const std::string& text = r.error().message;
    const unsigned char kind = static_cast<unsigned char>(answer::refusal);
    const std::uint64_t length = std::min<std::uint64_t>(text.size(), longestRefusal);
    return writeAll(fd, &kind, 1) && writeAll(fd, &length, sizeof length) &&
           writeAll(fd, text.data(), length);
  }
  const measuredSet& m = *r;
  const unsigned char kind = static_cast<unsigned char>(answer::measurements);
  const std::uint64_t header[3] = {static_cast<std::uint64_t>(m.rateHz), m.taps, m.directions()};
  return writeAll(fd, &kind, 1) && writeAll(fd, header, sizeof header) && send(fd, m.azimuthDeg) &&
         send(fd, m.elevationDeg) && send(fd, m.distanceM) && send(fd, m.ir) &&
         send(fd, m.delaySamples);
}

[[noreturn]]
void childRead(std::span<const unsigned char> bytes, int fd) {
  int code = 1;
  try {
    code = sendAnswer(fd, readSOFA(bytes)) ? 0 : 1;
  } catch (...) {
  }
  ::_exit(code);
}

// The parent's end of the pipe, read against a deadline.
struct pipeReader {
  int fd;
  std::chrono::steady_clock::time_point deadline;
  bool late = false;

  // Fills size bytes at `into`; false when the child closed the pipe first or the time is up.
  bool take(void* into, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return !(late = true);
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return !(late = true);
      if (ready < 0) return false;
      const ssize_t n = ::read(fd, bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  template <class T>
  bool take(std::vector<T>& v, std::size_t count) {
    v.resize(count);
    return take(v.data(), count * sizeof(T));
  }

  // Whether the child wrote nothing more.
  bool atEnd() {
    unsigned char extra = 0;
    return !take(&extra, 1) && !late;
  }
};

// The child's answer, checked again: a child whose memory libmysofa corrupted without crashing
// could send anything. Sets `complete` when everything the child wrote was read.
result<measuredSet> receive(pipeReader& in, bool& complete) {
  const auto damaged = refuse("fichier SOFA abîmé (lecture interrompue)");
  unsigned char kind = 0;
  if (!in.take(&kind, 1)) return damaged;
  if (kind == static_cast<unsigned char>(answer::refusal)) {
    std::uint64_t length = 0;
    if (!in.take(&length, sizeof length) || length > longestRefusal) return damaged;
    std::string text(length, '\0');
    if (!in.take(text.data(), text.size()) || !in.atEnd()) return damaged;
    complete = true;
    return fail(std::move(text));
  }
  std::uint64_t header[3] = {};
  if (kind != static_cast<unsigned char>(answer::measurements) || !in.take(header, sizeof header))
    return damaged;
  const std::uint64_t rate = header[0], taps = header[1], count = header[2];
  // Sizes first, before anything is allocated for them.
  if (rate < minSourceHz || rate > maxSourceHz || taps == 0 || taps > maxSOFATaps || count == 0 ||
      count > maxSOFADirections || count * taps > maxSOFAValues)
    return damaged;
  measuredSet m;
  m.rateHz = static_cast<int>(rate);
  m.taps = taps;
  if (!in.take(m.azimuthDeg, count) || !in.take(m.elevationDeg, count) ||
      !in.take(m.distanceM, count) || !in.take(m.ir, 2 * count * taps) ||
      !in.take(m.delaySamples, 2 * count) || !in.atEnd())
    return damaged;
  complete = true;
  if (auto checked = checkMeasured(m, "fichier SOFA abîmé (lecture interrompue)"); !checked)
    return std::unexpected(checked.error());
  return m;
}

#endif

}  // namespace

result<measuredSet> readSOFAApart(std::span<const unsigned char> bytes) {
#ifdef _WIN32
  return readSOFA(bytes);
#else
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return refuse(std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return refuse(std::strerror(e));
  }
  if (child == 0) {
    ::close(fds[0]);
    childRead(bytes, fds[1]);
  }
  ::close(fds[1]);
  pipeReader in{fds[0], std::chrono::steady_clock::now() + readLimit};
  bool complete = false;
  result<measuredSet> got = refuse("mémoire insuffisante pour le lire");
  try {
    got = receive(in, complete);
  } catch (const std::bad_alloc&) {
  }
  ::close(fds[0]);
  // A child left writing into a pipe that nobody reads would never end.
  if (!complete) ::kill(child, SIGKILL);
  int ended = 0;
  while (::waitpid(child, &ended, 0) < 0 && errno == EINTR) {
  }
  if (in.late) return refuse("fichier SOFA abîmé (lecture trop longue)");
  if (complete && (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0))
    return refuse("fichier SOFA abîmé (lecture interrompue)");
  return got;
#endif
}

result<measuredSet> readSOFAFile(const std::string& path) {
  struct fileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  const std::unique_ptr<std::FILE, fileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return refuse(path + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fileno(file.get()), &info) != 0) return refuse(path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(path + ": pas un fichier ordinaire");
  if (static_cast<std::uint64_t>(info.st_size) > maxSOFABytes)
    return refuse("fichier de plus de 64 Mo");
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return refuse("mémoire insuffisante pour le lire");
  }
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    return refuse(path + ": lecture incomplète");
  return readSOFAApart(bytes);
}

}  // namespace valix
