#include "gui/routes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

#include "gui/analyzeHandler.h"
#include "gui/assets.h"
#include "gui/body.h"
#include "gui/fileServe.h"
#include "gui/heartbeat.h"
#include "gui/hrtfRoute.h"
#include "gui/memory.h"
#include "gui/mp3Handler.h"
#include "gui/renderHandler.h"
#include "gui/routeTable.h"

namespace valix {

namespace {

using getHandler = httplib::Server::Handler;
using postHandler = httplib::Server::HandlerWithContentReader;

// Embedded bytes are sent straight from the executable's image, never copied.
void serveBytes(httplib::Response& res, std::string_view bytes, const char* type) {
  if (bytes.empty()) return res.set_content("", type);
  res.set_content_provider(
      bytes.size(), type, [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(bytes.data() + offset, length);
      });
}

void serveActivity(guiState& state, httplib::Response& res) {
  std::lock_guard work(state.work);
  res.set_header("Cache-Control", "no-store");
  res.set_content(reinterpret_cast<const char*>(state.activity.data()), state.activity.size(),
                  "application/octet-stream");
}

void serveResult(guiState& state, const httplib::Request& req, httplib::Response& res) {
  // The work lock covers the name and the opening only: a render writes its result under
  // another name and renames it over this one, so the open file stays whole for as long as
  // a slow reader takes, and the next render need not wait for it.
  std::shared_ptr<const openedFile> file;
  std::string type;
  {
    std::lock_guard work(state.work);
    file = std::make_shared<const openedFile>(state.folder / state.resultName);
    type = resultType(state.resultName);
  }
  res.set_header("Cache-Control", "no-store");
  serveFile(req, res, std::move(file), type);
}

// Render and analyze run under the work lock and give their memory back before releasing
// it; a body they left unread is drained afterwards so that the connection stays usable.
void underWorkLock(guiState& state, bodySource& body, const std::function<void()>& handler) {
  {
    std::lock_guard work(state.work);
    struct trimOnExit {
      ~trimOnExit() { returnFreedMemory(); }
    } trim;
    handler();
  }
  discardBody(body);
}

// The handler of a GET route or of a POST route, which reads its own body.
using handler = std::variant<getHandler, postHandler>;

handler handlerFor(route id, guiState& state) {
  switch (id) {
    case route::page:
      return getHandler([](const httplib::Request&, httplib::Response& res) {
        serveBytes(res, pageHtml(), "text/html; charset=utf-8");
      });
    case route::brainJs:
      return getHandler([](const httplib::Request&, httplib::Response& res) {
        serveBytes(res, brainJs(), "text/javascript");
      });
    case route::alive:
      return getHandler([&state](const httplib::Request&, httplib::Response& res) {
        serveHeartbeat(state.beat, res);
      });
    case route::progres:
      return getHandler([&state](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(state.progress.json(), "application/json");
      });
    case route::activite:
      return getHandler(
          [&state](const httplib::Request&, httplib::Response& res) { serveActivity(state, res); });
    case route::result:
      return getHandler([&state](const httplib::Request& req, httplib::Response& res) {
        serveResult(state, req, res);
      });
    case route::analyze:
      return postHandler([&state](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        bodySource body{req, reader};
        underWorkLock(state, body, [&] { handleAnalyze(req, res, body); });
      });
    case route::render:
      return postHandler([&state](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        bodySource body{req, reader};
        underWorkLock(state, body, [&] { handleRender(state, req, res, body); });
      });
    case route::mp3:
      return postHandler([&state](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        bodySource body{req, reader};
        underWorkLock(state, body, [&] { handleMp3(state, req, res); });
      });
    case route::hrtf:
      // No work lock: a set is read beside a running render, and only its pointer is shared.
      return postHandler([&state](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        bodySource body{req, reader};
        handleHRTF(state, req, res, body);
        returnFreedMemory();
        discardBody(body);
      });
  }
  std::unreachable();
}

// Route patterns are regular expressions; the names hold dots.
std::string literalPattern(std::string_view path) {
  std::string pattern;
  for (char c : path) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

std::string resultType(std::string_view name) {
  std::string_view ext;
  for (std::size_t i = name.size(); i > 0; --i) {
    char c = name[i - 1];
    if (c == '/' || c == '\\') break;
    if (c == '.') {
      ext = name.substr(i);
      break;
    }
  }
  // MP3's registered type is audio/mpeg (RFC 3003), not its extension.
  if (ext == "mp3") return "audio/mpeg";
  return "audio/" + std::string(ext);
}

void addRoutes(httplib::Server& server, guiState& state) {
  for (const routeEntry& entry : routeTable) {
    const std::string pattern = literalPattern(state.prefix() + std::string(entry.name));
    // A GET handler answers GET and HEAD, a POST one reads its own body; the front door has
    // already refused every other method by the table's.
    std::visit(
        [&](auto&& h) {
          if constexpr (std::is_same_v<std::decay_t<decltype(h)>, getHandler>) {
            server.Get(pattern, std::move(h));
          } else {
            server.Post(pattern, std::move(h));
          }
        },
        handlerFor(entry.id, state));
  }
}

}  // namespace valix
