/*
 * Small readers of a request's query values.
 */
#include "gui/query.h"

namespace valix {

std::string firstValue(const httplib::Request& req, const std::string& key) {
  return req.get_param_value(key, 0);
}

settingLookup queryLookup(const httplib::Request& req) {
  // The closure keeps a reference to req, so it must not outlive the request.
  return [&req](const std::string& key) { return firstValue(req, key); };
}

std::string extensionOf(const httplib::Request& req) {
  std::string extension = ".";
  extension += firstValue(req, "ext");
  return extension;
}

}  // namespace valix
