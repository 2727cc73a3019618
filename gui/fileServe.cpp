/*
 * Answers a request from an already opened file. It checks the descriptor and file type, applies
 * the date preconditions and plans byte ranges. It then describes the body as pieces that a
 * content provider streams with pread. The provider holds shared pointers to the body and the
 * file, so both outlive serveFile until the library has sent everything.
 */
#include "gui/fileServe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "gui/byteRanges.h"
#include "gui/httpDate.h"
#include "gui/replies.h"
#include "gui/token.h"

namespace valix {

namespace {

// One stretch of the answer's body: literal text, or bytes of the file.
struct piece {
  std::string text;
  std::uint64_t fileStart = 0;
  std::uint64_t length = 0;
  bool fromFile = false;
};

// The body as a list of pieces, sent by a content provider that reads the file with pread,
// 64 KiB at a time, so that nothing of the file is held in memory.
struct body {
  std::vector<piece> pieces;
  // Ascending and parallel to pieces; sendSome binary-searches it to map a body offset to its
  // piece.
  std::vector<std::uint64_t> starts;  // offset of each piece in the body
  std::uint64_t total = 0;
  // One 64 KiB buffer per answer, reused by every pread, so a read never exceeds its size.
  std::vector<char> scratch = std::vector<char>(65536);

  void add(piece p) {
    starts.push_back(total);
    total += p.fromFile ? p.length : p.text.size();
    pieces.push_back(std::move(p));
  }
};

bool sendSome(body& b, int fd, std::uint64_t offset, httplib::DataSink& sink) {
  // upper_bound finds the first piece starting after offset; the piece before it holds offset.
  // Example: starts {0, 80, 180} and offset 100 give piece 1, 20 bytes in.
  auto at = std::upper_bound(b.starts.begin(), b.starts.end(), offset);
  std::size_t i = static_cast<std::size_t>(at - b.starts.begin()) - 1;
  const piece& p = b.pieces[i];
  std::uint64_t within = offset - b.starts[i];
  // Each call sends at most the rest of one piece, so a later call comes back with a larger
  // offset.
  if (!p.fromFile) return sink.write(p.text.data() + within, p.text.size() - within);
  std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(p.length - within, b.scratch.size()));
  ssize_t got = ::pread(fd, b.scratch.data(), want, static_cast<off_t>(p.fileStart + within));
  // Returns 0 when the file has shrunk below the planned length; either result stops the answer.
  if (got <= 0) return false;
  return sink.write(b.scratch.data(), static_cast<std::size_t>(got));
}

std::string contentRange(std::uint64_t start, std::uint64_t length, std::uint64_t size) {
  // The end is inclusive: start 700, length 300 and size 1000 give "bytes 700-999/1000".
  return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" +
         std::to_string(size);
}

}  // namespace

openedFile::openedFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), error_(fd_ < 0 ? errno : 0) {}

openedFile::~openedFile() {
  if (fd_ >= 0) ::close(fd_);
}

void serveFile(const httplib::Request& req, httplib::Response& res,
               std::shared_ptr<const openedFile> file, const std::string& contentType) {
  if (file->fd() < 0) {
    if (file->error() == ENOENT || file->error() == ENOTDIR)
      return plainError(res, 404, "404 page not found");
    return plainError(res, 500, "500 Internal Server Error");
  }
  struct stat info {};
  if (::fstat(file->fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return plainError(res, 404, "404 page not found");
  }
  auto size = static_cast<std::uint64_t>(info.st_size);
  std::time_t modified = info.st_mtim.tv_sec;  // HTTP dates carry whole seconds
  res.set_header("Accept-Ranges", "bytes");
  // A zero mtime counts as unknown. It gets no Last-Modified header and can never yield 304.
  if (modified != 0) res.set_header("Last-Modified", httpDate(modified));

  // When If-Match is present, If-Unmodified-Since is ignored. An unparsable date is ignored as
  // well.
  if (!req.has_header("If-Match") && req.has_header("If-Unmodified-Since")) {
    auto since = parseHttpDate(req.get_header_value("If-Unmodified-Since"));
    if (since && modified > *since) {
      res.status = 412;
      return;
    }
  }
  bool readOnly = req.method == "GET" || req.method == "HEAD";
  // In the same way, If-None-Match disables If-Modified-Since, and the check only applies to GET
  // and HEAD.
  if (readOnly && !req.has_header("If-None-Match") && req.has_header("If-Modified-Since")) {
    auto since = parseHttpDate(req.get_header_value("If-Modified-Since"));
    if (since && modified != 0 && modified <= *since) {
      res.status = 304;
      return;
    }
  }

  std::string rangeHeader = req.get_header_value("Range");
  if (!rangeHeader.empty() && req.has_header("If-Range")) {
    // Without entity tags only a date that names this very version keeps the ranges.
    auto version = parseHttpDate(req.get_header_value("If-Range"));
    // A missing, unparsable or different date clears Range, so the whole file goes out with 200.
    if (!version || *version != modified) rangeHeader.clear();
  }
  rangePlan plan = planRanges(rangeHeader, size);
  if (plan.verdict == rangeVerdict::invalid) return plainError(res, 416, "invalid range");
  if (plan.verdict == rangeVerdict::unsatisfiable) {
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return plainError(res, 416, "invalid range: failed to overlap");
  }

  auto out = std::make_shared<body>();
  std::string type = contentType;
  if (plan.verdict == rangeVerdict::whole) {
    res.status = 200;
    out->add({"", 0, size, true});
  } else if (plan.ranges.size() == 1) {
    res.status = 206;
    const byteRange& r = plan.ranges.front();
    res.set_header("Content-Range", contentRange(r.start, r.length, size));
    out->add({"", r.start, r.length, true});
  } else {
    res.status = 206;
    // Without a drawn token, the boundary falls back to a fixed string.
    std::string boundary = drawToken().value_or("valix-byteranges-boundary");
    type = "multipart/byteranges; boundary=" + boundary;
    bool first = true;
    for (const byteRange& r : plan.ranges) {
      // The first delimiter has no leading CRLF; each later one opens with the CRLF that ends the
      // previous part's data.
      out->add({(first ? "--" : "\r\n--") + boundary +
                    "\r\nContent-Range: " + contentRange(r.start, r.length, size) +
                    "\r\nContent-Type: " + contentType + "\r\n\r\n",
                0, 0, false});
      out->add({"", r.start, r.length, true});
      first = false;
    }
    out->add({"\r\n--" + boundary + "--\r\n", 0, 0, false});
  }

  // An empty file gives a total of 0 and gets plain empty content instead of a provider.
  if (out->total == 0) {
    res.set_content("", type);
    return;
  }
  res.set_content_provider(static_cast<std::size_t>(out->total), type,
                           [out, file](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             return sendSome(*out, file->fd(), offset, sink);
                           });
}

}  // namespace valix
