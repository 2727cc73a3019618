/*
 * Counts running connection tasks under a lock, so shutdown can wait until every one has finished.
 * Each task decrements after its function returns, and a thread that cannot start runs its task
 * inline.
 */
#include "gui/connectionThreads.h"

#include <system_error>
#include <thread>

namespace valix {

void connectionThreads::enqueue(std::function<void()> fn) {
  {
    std::lock_guard hold(lock_);
    ++running_;
  }
  auto task = [this, fn = std::move(fn)] {
    fn();
    std::lock_guard hold(lock_);
    if (--running_ == 0) idle_.notify_all();
  };
  try {
    std::thread(task).detach();
  } catch (const std::system_error&) {
    task();
  }
}

void connectionThreads::shutdown() {
  std::unique_lock hold(lock_);
  idle_.wait(hold, [this] { return running_ == 0; });
}

}  // namespace valix
