#pragma once
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace valix {

// A file opened for reading, closed when its last owner lets it go: the open descriptor keeps
// the file whole for a reader even when a newer one is renamed over its name.
class openedFile {
 public:
  // Opens the file at `path`; a failure leaves fd() at -1 and its system code in error().
  explicit openedFile(const std::filesystem::path& path);
  openedFile(const openedFile&) = delete;
  openedFile& operator=(const openedFile&) = delete;
  ~openedFile();

  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Answers with `file` as a static file: Content-Length (GET and HEAD), Accept-Ranges,
// Last-Modified, If-Unmodified-Since (412), If-Modified-Since (304), If-Range, one byte range
// (206 with Content-Range) or several (multipart/byteranges), 416 for ranges outside the file,
// and 404 when there was no such file. The file stays open until the whole answer is sent.
void serveFile(const httplib::Request& req, httplib::Response& res,
               std::shared_ptr<const openedFile> file, const std::string& contentType);

}  // namespace valix
