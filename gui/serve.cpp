#include "gui/serve.h"

#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "audio/interruption.h"
#include "gui/boundedServer.h"
#include "gui/connectionThreads.h"
#include "gui/frontDoor.h"
#include "gui/heartbeat.h"
#include "gui/memory.h"
#include "gui/openWindow.h"
#include "gui/replies.h"
#include "gui/routes.h"
#include "gui/state.h"
#include "gui/token.h"

namespace valix {

namespace {

// Stand-in for "no limit": a render may take minutes, a download of the result may pause
// for as long as the player likes, and the heartbeat lasts as long as the page.
constexpr time_t noLimitSeconds = 7 * 24 * 3600;
// Requests per kept-alive connection before the server closes it.
constexpr std::size_t requestsPerConnection = 1000;

// A new private folder "valix-…" in the system's temporary directory (owner-only).
std::filesystem::path makeFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::string pattern = std::filesystem::absolute(base, ec) / "valix-XXXXXX";
  if (ec || ::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

httplib::Server::HandlerResponse frontDoorHandler(const guiState& state,
                                                  const httplib::Request& req,
                                                  httplib::Response& res) {
  // The router hands handlers a const request, but the request itself is the library's own
  // mutable object. cpp-httplib applies Range headers to every answer on its own, without
  // checking them against the length of a streamed answer: ranges are answered by the result
  // route alone. It would also compress texts for clients that accept it: answers go out as
  // they are written.
  auto& own = const_cast<httplib::Request&>(req);
  own.ranges.clear();
  own.headers.erase("Accept-Encoding");
  std::string host = req.get_header_value("Host");
  doorAnswer answer =
      frontDoor({host, req.method, req.path, req.target}, state.hostPort, state.token);
  switch (answer.verdict) {
    case doorVerdict::pass: return httplib::Server::HandlerResponse::Unhandled;
    case doorVerdict::forbidden: plainError(res, 403, "interdit"); break;
    case doorVerdict::notFound: plainError(res, 404, "404 page not found"); break;
    case doorVerdict::notAllowed:
      res.set_header("Allow", answer.header);
      plainError(res, 405, "Method Not Allowed");
      break;
    case doorVerdict::redirect: permanentRedirect(res, answer.header); break;
  }
  return httplib::Server::HandlerResponse::Handled;
}

void failedRequest(const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
  try {
    std::rethrow_exception(ep);
  } catch (const std::bad_alloc&) {
    plainError(res, 500, "mémoire insuffisante");
  } catch (...) {
    plainError(res, 500, "erreur interne");
  }
}

}  // namespace

int serveGUI() {
  auto token = drawToken();
  if (!token) return 1;
  // Both live until the process ends: the watchdog and the connections' threads use them.
  guiState& state = *new guiState;
  boundedServer& server = *new boundedServer;
  state.token = *token;
  server.new_task_queue = [] { return new connectionThreads; };
  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  server.deepenBacklog();
  state.hostPort = "127.0.0.1:" + std::to_string(port);
  state.folder = makeFolder();
  if (state.folder.empty()) return 1;
  // Before any other thread starts, so that all of them leave the signals to the waiting one.
  whenInterrupted([&state](int) { endServer(state); });
  setReclaimPolicy();
  state.beat.lastChange = std::chrono::steady_clock::now();
  startWatchdog(state);
  addRoutes(server, state);
  server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
    return frontDoorHandler(state, req, res);
  });
  server.set_exception_handler(failedRequest);
  server.set_read_timeout(noLimitSeconds);
  server.set_write_timeout(noLimitSeconds);
  server.set_keep_alive_timeout(noLimitSeconds);
  server.set_keep_alive_max_count(requestsPerConnection);
  server.set_tcp_nodelay(true);
  std::string address = "http://" + state.hostPort + state.prefix();
  std::printf("%s\n", address.c_str());
  std::fflush(stdout);
  if (!openWindow(address, state.folder)) {
    // Headless machines and VALIX_BROWSER=none: say what to do with the bare address.
    std::fprintf(stderr,
                 "Aucune fenêtre ouverte : ouvrez %s dans un navigateur.\n"
                 "Valix s'arrête quelques secondes après la fermeture de la page, "
                 "ou au bout de deux minutes si elle n'est jamais ouverte.\n",
                 address.c_str());
  }
  server.listen_after_bind();
  return 0;
}

}  // namespace valix
