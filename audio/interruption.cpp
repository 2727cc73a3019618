#include "audio/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace valix {

namespace {

// Temporary files being written, guarded by their lock. Usually one: the console writes one
// file at a time, the window one result under its work lock.
std::mutex watchLock;
std::set<std::string>& watched() {
  static std::set<std::string> files;
  return files;
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void whenInterrupted(std::function<void(int signal)> end) {
  sigset_t set = endingSignals();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  auto wait = [set, end = std::move(end)] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    // Held until the process ends: a writer about to rename its file waits here instead.
    watchLock.lock();
    for (const std::string& path : watched()) ::unlink(path.c_str());
    std::fflush(stdout);
    if (end) end(signal);
    _exit(128 + signal);
  };
  try {
    std::thread(std::move(wait)).detach();
  } catch (const std::system_error&) {
    // Without the waiting thread the signals must keep their usual effect.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

void watchTemporaryFile(const std::string& path) {
  std::lock_guard hold(watchLock);
  watched().insert(path);
}

int settleTemporaryFile(const std::string& path, const std::string& target) {
  std::lock_guard hold(watchLock);
  watched().erase(path);
  const int done = target.empty() ? ::unlink(path.c_str()) : ::rename(path.c_str(), target.c_str());
  return done == 0 ? 0 : errno;
}

}  // namespace valix
