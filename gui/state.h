#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/tags.h"
#include "gui/renderProgress.h"
#include "spatial/sofaSet.h"

namespace valix {

// Open heartbeat streams, guarded by their own lock (held for a few instructions only, never
// together with the work lock). The watchdog reads them once a second.
struct heartbeatState {
  std::mutex lock;
  std::int64_t count = 0;                            // open heartbeat streams
  bool seen = false;                                 // a stream has been opened at least once
  std::chrono::steady_clock::time_point lastChange;  // start-up, then each stream's end
};

// Process-wide state of the window road; one instance lives as long as the process.
struct guiState {
  std::string token;               // 32 lower-case hexadecimal digits
  std::string hostPort;            // "127.0.0.1:" + the listener's port; the only Host accepted
  std::filesystem::path folder;    // private temporary folder, set before the watchdog starts

  // The work lock orders render, analyze, mp3, result and activite; it guards the three fields
  // below.
  std::mutex work;
  std::string resultName = "resultat.wav";  // file of the current result inside `folder`
  std::vector<std::uint8_t> activity;       // activity bytes of the last successful render
  tags resultTags;  // the last successful render's tags, for the MP3 made of its result

  // The measured set the page loaded for the session (null: none yet). Its own lock, held only
  // to swap or copy the pointer: a set is read and converted outside it, and a render that runs
  // for minutes under the work lock does not hold back a new set.
  std::mutex hrtfLock;
  std::shared_ptr<const sofaSet> hrtf;

  heartbeatState beat;
  renderProgress progress;  // the running render's phase and share, read without the work lock

  // "/" + token + "/": every route lives under it.
  std::string prefix() const { return "/" + token + "/"; }
};

}  // namespace valix
