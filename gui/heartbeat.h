#pragma once
#include <httplib.h>

#include <chrono>
#include <cstdint>

#include "gui/state.h"

// The watchdog's decision at one tick: end when no stream is open and either one was seen and
// more than 5 s have passed since the last change, or more than 120 s have passed.
bool watchdogShouldEnd(std::int64_t openStreams, bool seen,
                       std::chrono::nanoseconds sinceLastChange);

// Ends the window road: removes the temporary folder and ends the process with status 0,
// abandoning any request in progress.
[[noreturn]] void endServer(const guiState& state);

// Starts the watchdog task: once a second it asks watchdogShouldEnd and, when so, removes the
// temporary folder and ends the process with status 0, abandoning any request in progress.
void startWatchdog(guiState& state);

// The heartbeat route: counts the stream as open, answers ": ok" and two line feeds at once,
// then holds the stream open with a comment line every quarter second until the client goes
// away, when the count drops and the last change time is set.
void serveHeartbeat(heartbeatState& beat, httplib::Response& res);
