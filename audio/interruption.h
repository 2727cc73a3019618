#pragma once
#include <functional>
#include <string>

namespace valix {

// Ending the process on SIGINT, SIGTERM or SIGHUP without leaving a half-written file behind.

// Blocks the three signals in the calling thread (and in every thread it starts afterwards, so
// call it before any other thread exists) and starts a thread that waits for one of them. When
// one arrives, that thread removes every watched temporary file, then calls `end` with the
// signal number while holding the watch lock, so that no temporary file is renamed into place
// any more. `end` must end the process; without one, or if it returns, the process exits with
// status 128 + signal.
void whenInterrupted(std::function<void(int signal)> end = {});

// Registers a temporary file that an interruption must remove.
void watchTemporaryFile(const std::string& path);

// Renames a watched temporary file to `target` (or removes it when `target` is empty) and
// forgets it, so that an interruption sees either the temporary file or the finished one.
// Returns 0 or the system's error number.
int settleTemporaryFile(const std::string& path, const std::string& target);

}  // namespace valix
