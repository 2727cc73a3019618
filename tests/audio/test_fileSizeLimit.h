#pragma once
// A temporary cap on the size of files this process writes, so that a writer meets a real
// system error (EFBIG) mid-file without filling a disk.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace valix {

class fileSizeLimit {
 public:
  explicit fileSizeLimit(std::uint64_t maxBytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write then fails instead of killing us
    rlimit lower = old_;
    lower.rlim_cur = maxBytes;
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  fileSizeLimit(const fileSizeLimit&) = delete;
  fileSizeLimit& operator=(const fileSizeLimit&) = delete;
  ~fileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }

  // Whether the cap is in force.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*handler_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace valix
