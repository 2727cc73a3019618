/*
 * Decides a request's fate before routing. It requires an exact Host match, then a path under the
 * token prefix. That path is looked up by name in routeTable and checked against the entry's
 * method.
 */
#include "gui/frontDoor.h"

#include "gui/routeTable.h"

namespace valix {

doorAnswer frontDoor(const doorRequest& req, std::string_view hostPort, std::string_view token) {
  if (req.host != hostPort) return {doorVerdict::forbidden, ""};
  // Appended piece by piece: g++ 12 at -O3 misreads "/" + std::string(...) as an overlapping copy
  // (-Wrestrict, GCC bug 105329).
  std::string prefix = "/";
  prefix.append(token).append("/");
  // Views prefix without its final slash, e.g. "/abc" for "/abc/"; prefix must outlive it.
  std::string_view bare(prefix.data(), prefix.size() - 1);
  if (req.path == bare) {
    std::string location = prefix;
    auto query = req.target.find('?');
    // Carries the raw query, such as "?x=1", onto the redirect Location.
    if (query != std::string_view::npos) location += req.target.substr(query);
    return {doorVerdict::redirect, location};
  }
  if (!req.path.starts_with(prefix)) return {doorVerdict::notFound, ""};
  std::string_view name = req.path.substr(prefix.size());
  for (const routeEntry& entry : routeTable) {
    // The first entry with a matching name decides. HEAD is accepted wherever GET is.
    if (entry.name != name) continue;
    bool get = entry.method == routeMethod::get;
    bool accepted = get ? (req.method == "GET" || req.method == "HEAD") : req.method == "POST";
    if (accepted) return {doorVerdict::pass, ""};
    return {doorVerdict::notAllowed, get ? "GET, HEAD" : "POST"};
  }
  return {doorVerdict::notFound, ""};
}

}  // namespace valix
