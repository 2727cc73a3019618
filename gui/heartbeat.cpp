#include "gui/heartbeat.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

namespace valix {

using namespace std::chrono_literals;

bool watchdogShouldEnd(std::int64_t openStreams, bool seen,
                       std::chrono::nanoseconds sinceLastChange) {
  if (openStreams != 0) return false;
  if (seen && sinceLastChange > 5s) return true;
  return sinceLastChange > 120s;
}

// A render may still be creating its file while the folder goes, so a removal that leaves the
// folder behind is tried again a few times.
static void removeFolder(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!std::filesystem::exists(folder, ec)) return;
  }
}

watchdogClock steadyWatchdogClock() {
  return {
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }};
}

void watchdogLoop(guiState& state, const watchdogClock& clock) {
  auto tick = clock.now();
  while (true) {
    tick += 1s;
    clock.sleepUntil(tick);
    bool end = false;
    {
      std::lock_guard lock(state.beat.lock);
      end =
          watchdogShouldEnd(state.beat.count, state.beat.seen, clock.now() - state.beat.lastChange);
    }
    if (end) return removeFolder(state.folder);
  }
}

// Leaves at once: other tasks may be in the middle of a render, so no destructor runs.
[[noreturn]]
static void leave() {
  std::fflush(stdout);
  _exit(0);
}

void endServer(const guiState& state) {
  removeFolder(state.folder);
  leave();
}

void startWatchdog(guiState& state) {
  std::thread([&state] {
    watchdogLoop(state, steadyWatchdogClock());
    leave();
  }).detach();
}

void serveHeartbeat(heartbeatState& beat, httplib::Response& res) {
  {
    std::lock_guard lock(beat.lock);
    ++beat.count;
    beat.seen = true;
  }
  // A peer's orderly close shows only at the second write after it, so a comment every
  // quarter second notices a closed page within half a second.
  res.set_chunked_content_provider(
      "text/event-stream",
      [](std::size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(": ok\n\n", 6);
        std::this_thread::sleep_for(250ms);
        return sink.write(":\n\n", 3);
      },
      [&beat, ended = std::make_shared<std::atomic<bool>>(false)](bool) {
        if (ended->exchange(true)) return;
        std::lock_guard lock(beat.lock);
        --beat.count;
        beat.lastChange = std::chrono::steady_clock::now();
      });
}

}  // namespace valix
