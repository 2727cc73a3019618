/*
 * Writes a file beside its final name and renames it over that name on commit. create resolves a
 * link to its target and opens the target in place when it exists and is not regular. Otherwise it
 * creates a random temporary name exclusively, registering it before the file exists. commit
 * syncs, closes and settles the temporary file onto the target, and the destructor settles it with
 * an empty destination. An empty temporary_ marks both in-place writing and a finished commit.
 */
#include "audio/pendingFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "audio/interruption.h"
#include "audio/writeError.h"

namespace valix {

namespace {

// Tries before giving up on finding a free temporary name (each has 48 random bits).
constexpr int nameAttempts = 100;

// A symbolic link stays a link: the file it points to is the one replaced.
std::string resolvedTarget(const std::string& path) {
  struct stat info {};
  // lstat examines the link itself; any failure, a missing file included, keeps the path as given.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  // realpath allocates with malloc, and the unique_ptr frees it; a dangling link keeps the path.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// ".name-" plus twelve hexadecimal digits, in the folder of `path`.
std::string temporaryName(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  unsigned char random[6] = {};
  // If getrandom returns fewer bytes, rand fills in; O_EXCL still refuses a name that is taken.
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (unsigned char& b : random) b = static_cast<unsigned char>(std::rand());
  }
  std::string suffix;
  for (unsigned char b : random) {
    suffix += "0123456789abcdef"[b >> 4];
    suffix += "0123456789abcdef"[b & 15];
  }
  return folder + "." + name + "-" + suffix;
}

}  // namespace

result<pendingFile> pendingFile::create(const std::string& path) {
  const std::string target = resolvedTarget(path);
  struct stat info {};
  // stat follows links; only an existing non-regular target is written in place.
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    auto sink = fileSink::create(path);
    if (!sink) return std::unexpected(sink.error());
    return pendingFile(path, target, "", std::move(*sink));
  }
  for (int attempt = 0; attempt < nameAttempts; ++attempt) {
    const std::string temporary = temporaryName(target);
    // Registered first: an interruption right after the file appears must see it.
    watchTemporaryFile(temporary);
    // With O_EXCL, an existing name fails with EEXIST and the loop tries another one; any other
    // errno ends the search.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return pendingFile(path, target, temporary, fileSink::adopt(path, fd));
    const int code = errno;
    settleTemporaryFile(temporary, "");
    if (code != EEXIST) return writeError(path, code);
  }
  return writeError(path, EEXIST);
}

pendingFile::pendingFile(pendingFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      sink_(std::move(other.sink_)) {
  // With the sink reset and temporary_ emptied, the moved-from destructor neither closes nor
  // removes anything.
  other.sink_.reset();
}

pendingFile::~pendingFile() {
  if (sink_) (void)sink_->close();
  if (!temporary_.empty()) settleTemporaryFile(temporary_, "");
}

status pendingFile::commit() {
  if (temporary_.empty()) return sink_->close();
  if (auto synced = sink_->sync(); !synced) return synced;
  if (auto closed = sink_->close(); !closed) return closed;
  // On failure temporary_ stays set, so the destructor settles it with an empty destination.
  const int code = settleTemporaryFile(temporary_, target_);
  if (code != 0) return writeError(path_, code);
  // Cleared so that the destructor leaves the renamed file alone.
  temporary_.clear();
  return {};
}

}  // namespace valix
