#pragma once

namespace valix {

// Runs the window road: a loopback HTTP server under a random path serving the page, the
// heartbeat and the render and analysis requests, a browser window opened on it, and a
// watchdog that removes the temporary folder and ends the process (status 0) once the page
// is gone. Returns 1 when the token, the listener or the temporary folder cannot be made,
// and 0 if serving on the listener fails later.
int serveGUI();

}  // namespace valix
