#pragma once
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace valix {

// Serves every connection on a thread of its own, so that long-lived requests (the heartbeat,
// a slow download of the result, a render waiting for the work lock) never starve the others
// as a fixed pool would. Should a thread fail to start, the connection is served on the
// accepting thread instead.
class connectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override;
  // Waits until every connection's thread has finished.
  void shutdown() override;

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace valix
