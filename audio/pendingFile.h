#pragma once
#include <optional>
#include <string>

#include "audio/error.h"
#include "audio/fileSink.h"

namespace valix {

// A file written under a temporary name in the folder of its final name, and renamed over the
// final name only once complete and flushed to the disk: the final name always holds a whole
// file, the previous one or the new one, never a part. Until then an interruption (see
// whenInterrupted) removes the temporary file, and so does destroying it uncommitted.
// A final name that exists and is not a regular file (a device such as /dev/null, a pipe) is
// written in place instead, since it cannot be replaced. Errors name the final path.
class pendingFile {
 public:
  // Opens the temporary file (ordinary read-write permissions) beside `path`.
  static result<pendingFile> create(const std::string& path);

  pendingFile(pendingFile&& other) noexcept;
  pendingFile& operator=(pendingFile&&) = delete;
  pendingFile(const pendingFile&) = delete;
  pendingFile& operator=(const pendingFile&) = delete;
  ~pendingFile();

  // Where the bytes go.
  fileSink& sink() { return *sink_; }

  // Flushes the file to the disk, closes it and renames it over the final name; on a failure
  // the temporary file is removed and the final name is left as it was.
  status commit();

 private:
  pendingFile(std::string path, std::string target, std::string temporary, fileSink sink)
      : path_(std::move(path)),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        sink_(std::move(sink)) {}

  std::string path_;       // the final name as given, for messages
  std::string target_;     // the file it names, a link resolved: what the rename replaces
  std::string temporary_;  // empty when written in place or once settled
  std::optional<fileSink> sink_;
};

}  // namespace valix
