#pragma once
#include <httplib.h>

#include <string_view>

namespace valix {

// boundedServer replaces a protected member function of the library's server and reaches into
// its protected state (process_request, keep_alive_max_count_, svr_sock_): internals, not the
// library's interface, which may change their meaning or go in any release. Checked against
// 0.11.4; moving to another version means reading them again there, then changing this line.
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "boundedServer overrides cpp-httplib internals checked against 0.11.4 only");

// The HTTP library's server, with each connection served by this system's own loop instead of
// the library's, which reads heads without bound, compares percent-decoded Host values, drops
// a connection whose client has half-closed it, refuses unknown methods with an empty 400 and
// polls idle kept-alive connections every 10 ms. This loop, for each request:
// - waits for its first byte without waking up in between;
// - reads its head into a buffer of at most 64 KiB and 100 header lines, and answers a larger
//   one 431 in the plain-text error form before anything else, then closes the connection;
// - closes the connection when the client ends it in the middle of a head, or has not sent
//   the whole head 30 seconds after its first byte;
// - hands the head and the body to the library, with the Host values as sent, byte for byte,
//   and a method the library does not know in place (the library sees OPTIONS while parsing,
//   the handlers the real method, and the connection closes after the answer);
// - answers even a client that has stopped sending.
class boundedServer : public httplib::Server {
 public:
  // Gives the bound listener the system's deepest queue of pending connections instead of
  // the library's 5, so that a burst of connections is not kept waiting for a second
  // retransmission. Call after binding; on a failure the library's queue stays.
  void deepenBacklog();

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace valix
