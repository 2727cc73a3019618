#pragma once
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace valix {

// Answers with the file at `path` as a static file: Content-Length (GET and HEAD),
// Accept-Ranges, Last-Modified, If-Unmodified-Since (412), If-Modified-Since (304), If-Range,
// one byte range (206 with Content-Range) or several (multipart/byteranges), 416 for ranges
// outside the file, and 404 when there is no such file. `hold` (for instance a lock) is kept
// until the whole answer has been sent, or dropped at once when no file bytes follow.
void serveFile(const httplib::Request& req, httplib::Response& res,
               const std::filesystem::path& path, const std::string& contentType,
               std::shared_ptr<void> hold);

}  // namespace valix
