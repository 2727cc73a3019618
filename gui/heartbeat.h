#pragma once
#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "gui/state.h"

namespace valix {

// The watchdog's decision at one tick: end when no stream is open and either one was seen and
// more than 5 s have passed since the last change, or more than 120 s have passed.
bool watchdogShouldEnd(std::int64_t openStreams, bool seen,
                       std::chrono::nanoseconds sinceLastChange);

// The watchdog's time: the current steady time, and a wait until a given point of it. The
// process uses the steady clock itself; a test can pass a clock that jumps at once.
struct watchdogClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::time_point)> sleepUntil;
};

// The steady clock, waiting for real.
watchdogClock steadyWatchdogClock();

// The watchdog's loop on the calling thread: once a second of `clock` it asks
// watchdogShouldEnd about the heartbeat state; when so, it removes the temporary folder and
// returns.
void watchdogLoop(guiState& state, const watchdogClock& clock);

// Ends the window road: removes the temporary folder and ends the process with status 0,
// abandoning any request in progress.
[[noreturn]]
void endServer(const guiState& state);

// Starts the watchdog task on the steady clock: once watchdogLoop returns, it ends the process
// with status 0, abandoning any request in progress.
void startWatchdog(guiState& state);

// The heartbeat route: counts the stream as open, answers ": ok" and two line feeds at once,
// then holds the stream open with a comment line every quarter second until the client goes
// away, when the count drops and the last change time is set.
void serveHeartbeat(heartbeatState& beat, httplib::Response& res);

}  // namespace valix
