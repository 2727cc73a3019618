#include <gtest/gtest.h>

#include "gui/frontDoor.h"

namespace valix {

namespace {
// Any 32-character value serves; frontDoor receives it as the expected token.
const std::string token = "0123456789abcdef0123456789abcdef";
const std::string hostPort = "127.0.0.1:40123";
const std::string prefix = "/" + token + "/";
}  // namespace

TEST(frontDoor, routesAndRefusals) {
  struct row {
    std::string host, method, path, target;
    doorVerdict verdict;
    // The expected header: the Allow list for a wrong method, or the Location for a redirect.
    std::string header;
  } rows[] = {
      {hostPort, "GET", prefix, prefix, doorVerdict::pass, ""},
      {hostPort, "HEAD", prefix, prefix, doorVerdict::pass, ""},
      {hostPort, "POST", prefix + "mp3", prefix + "mp3?debit=128", doorVerdict::pass, ""},
      {hostPort, "HEAD", prefix + "brain.js", prefix + "brain.js", doorVerdict::pass, ""},
      {hostPort, "GET", prefix + "alive", prefix + "alive", doorVerdict::pass, ""},
      {hostPort, "GET", prefix + "activite", prefix + "activite?x", doorVerdict::pass, ""},
      {hostPort, "GET", prefix + "result", prefix + "result", doorVerdict::pass, ""},
      {hostPort, "POST", prefix + "render", prefix + "render?a=1", doorVerdict::pass, ""},
      {hostPort, "POST", prefix + "analyze", prefix + "analyze", doorVerdict::pass, ""},
      // Known paths, other methods.
      {hostPort, "POST", prefix + "result", prefix + "result", doorVerdict::notAllowed,
       "GET, HEAD"},
      {hostPort, "POST", prefix, prefix, doorVerdict::notAllowed, "GET, HEAD"},
      {hostPort, "GET", prefix + "render", prefix + "render", doorVerdict::notAllowed, "POST"},
      {hostPort, "GET", prefix + "mp3", prefix + "mp3", doorVerdict::notAllowed, "POST"},
      {hostPort, "HEAD", prefix + "analyze", prefix + "analyze", doorVerdict::notAllowed, "POST"},
      {hostPort, "PUT", prefix + "alive", prefix + "alive", doorVerdict::notAllowed, "GET, HEAD"},
      {hostPort, "OPTIONS", prefix + "render", prefix + "render", doorVerdict::notAllowed, "POST"},
      // Unknown paths and wrong tokens.
      {hostPort, "GET", "/", "/", doorVerdict::notFound, ""},
      {hostPort, "GET", prefix + "x", prefix + "x", doorVerdict::notFound, ""},
      {hostPort, "GET", prefix + "alive/", prefix + "alive/", doorVerdict::notFound, ""},
      {hostPort, "GET", prefix + "/", prefix + "/", doorVerdict::notFound, ""},
      {hostPort, "GET", prefix + "Result", prefix + "Result", doorVerdict::notFound, ""},
      {hostPort, "GET", "/1123456789abcdef0123456789abcdef/", "/x", doorVerdict::notFound, ""},
      {hostPort, "GET", "/" + token + "x/", "/x", doorVerdict::notFound, ""},
      {hostPort, "POST", "/render", "/render", doorVerdict::notFound, ""},
      // The prefix without its final "/".
      {hostPort, "GET", "/" + token, "/" + token, doorVerdict::redirect, prefix},
      {hostPort, "GET", "/" + token, "/" + token + "?a=1&b", doorVerdict::redirect,
       prefix + "?a=1&b"},
      // Host must be the listener address, byte for byte, whatever the path.
      {"localhost:40123", "GET", prefix, prefix, doorVerdict::forbidden, ""},
      {"127.0.0.1", "GET", prefix, prefix, doorVerdict::forbidden, ""},
      {"127.0.0.1:40124", "GET", prefix, prefix, doorVerdict::forbidden, ""},
      {"[::1]:40123", "GET", prefix, prefix, doorVerdict::forbidden, ""},
      {"127.0.0.1:40123.", "GET", prefix, prefix, doorVerdict::forbidden, ""},
      {"", "GET", prefix, prefix, doorVerdict::forbidden, ""},
      {"localhost:40123", "GET", "/nothing", "/nothing", doorVerdict::forbidden, ""},
  };
  // Paths match exactly: Result, alive/ and a doubled slash after the prefix are all not found.
  for (const row& r : rows) {
    // The route comes from path, while target carries the query that a redirect copies after the
    // prefix, so /token?a=1&b leads to /token/?a=1&b.
    doorAnswer a = frontDoor({r.host, r.method, r.path, r.target}, hostPort, token);
    EXPECT_EQ(a.verdict, r.verdict) << r.host << " " << r.method << " " << r.target;
    EXPECT_EQ(a.header, r.header) << r.host << " " << r.method << " " << r.target;
  }
}

}  // namespace valix
