#include "spatial/sofaFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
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

constexpr std::string_view prefix = "jeu HRTF illisible : ";

std::unexpected<error> refuse(std::string_view reason) {
  return fail(std::string(prefix) + std::string(reason));
}

#ifndef _WIN32

// Longest a child may take over one file: libmysofa reads even the largest accepted file in well
// under a second; a damaged file that sends it round in circles is stopped.
constexpr std::chrono::seconds readLimit{30};

// The child's answer: a byte saying which, then either the measurements or the refusal.
enum class answer : unsigned char { measurements, refusal };

template <class T>
void put(std::vector<unsigned char>& out, const T* values, std::size_t count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(values);
  out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

std::vector<unsigned char> encode(const result<measuredSet>& r) {
  std::vector<unsigned char> out;
  if (!r) {
    out.push_back(static_cast<unsigned char>(answer::refusal));
    put(out, r.error().message.data(), r.error().message.size());
    return out;
  }
  const measuredSet& m = *r;
  const std::uint64_t header[3] = {static_cast<std::uint64_t>(m.rateHz), m.taps, m.directions()};
  out.push_back(static_cast<unsigned char>(answer::measurements));
  put(out, header, 3);
  put(out, m.azimuthDeg.data(), m.directions());
  put(out, m.elevationDeg.data(), m.directions());
  put(out, m.distanceM.data(), m.directions());
  put(out, m.delaySamples.data(), m.delaySamples.size());
  put(out, m.ir.data(), m.ir.size());
  return out;
}

// Takes count values of T from `at`, when that many remain.
template <class T>
bool take(std::span<const unsigned char>& at, std::vector<T>& out, std::size_t count) {
  if (at.size() < count * sizeof(T)) return false;
  out.resize(count);
  std::memcpy(out.data(), at.data(), count * sizeof(T));
  at = at.subspan(count * sizeof(T));
  return true;
}

// The child's answer, checked again: a child whose memory libmysofa corrupted without crashing
// could send anything.
result<measuredSet> decode(std::span<const unsigned char> at) {
  const auto damaged = refuse("fichier SOFA abîmé (lecture interrompue)");
  if (at.empty()) return damaged;
  const auto kind = static_cast<answer>(at[0]);
  at = at.subspan(1);
  if (kind == answer::refusal) return fail(std::string(at.begin(), at.end()));
  std::vector<std::uint64_t> header;
  if (kind != answer::measurements || !take(at, header, 3)) return damaged;
  const std::uint64_t rate = header[0], taps = header[1], count = header[2];
  if (!supportedRate(static_cast<int>(std::min<std::uint64_t>(rate, maxSourceHz + 1))) ||
      taps == 0 || taps > maxSOFATaps || count == 0 || count > maxSOFADirections ||
      count * taps > maxSOFAValues)
    return damaged;
  measuredSet m;
  m.rateHz = static_cast<int>(rate);
  m.taps = taps;
  if (!take(at, m.azimuthDeg, count) || !take(at, m.elevationDeg, count) ||
      !take(at, m.distanceM, count) || !take(at, m.delaySamples, 2 * count) ||
      !take(at, m.ir, 2 * count * taps) || !at.empty())
    return damaged;
  auto finite = [](const auto& v) {
    for (auto x : v)
      if (!std::isfinite(x)) return false;
    return true;
  };
  if (!finite(m.azimuthDeg) || !finite(m.elevationDeg) || !finite(m.delaySamples) || !finite(m.ir))
    return damaged;
  for (double d : m.delaySamples)
    if (d < 0 || d > maxSOFATaps) return damaged;
  return m;
}

bool writeAll(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]]
void childRead(std::span<const unsigned char> bytes, int fd) {
  int code = 1;
  try {
    code = writeAll(fd, encode(readSOFA(bytes))) ? 0 : 1;
  } catch (...) {
  }
  ::_exit(code);
}

// Everything the child writes, until it closes the pipe or the time is up.
bool readAll(int fd, std::vector<unsigned char>& out) {
  const auto deadline = std::chrono::steady_clock::now() + readLimit;
  unsigned char buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), buffer, buffer + n);
  }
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
  std::vector<unsigned char> reply;
  bool complete = false;
  try {
    complete = readAll(fds[0], reply);
  } catch (const std::bad_alloc&) {
  }
  ::close(fds[0]);
  if (!complete) ::kill(child, SIGKILL);
  int ended = 0;
  while (::waitpid(child, &ended, 0) < 0 && errno == EINTR) {
  }
  if (!complete) return refuse("fichier SOFA abîmé (lecture trop longue)");
  if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0)
    return refuse("fichier SOFA abîmé (lecture interrompue)");
  return decode(reply);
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
