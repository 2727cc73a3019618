#pragma once
#include <httplib.h>

#include "gui/body.h"
#include "gui/state.h"

// Answers POST render: validates the settings of the query string, decodes the uploaded file,
// optionally cuts an excerpt, shifts the tuning, converts the rate, fits the length, renders
// in 3D or 8D, adjusts bass and treble, adds beats and a background tone, writes
// "resultat.wav" or "resultat.flac" into the state's folder, keeps the activity bytes, and
// answers {"rate":…,"source":…,"check":…}; failures are 400 with a French message.
// Runs under the work lock, which guards the result name and the activity bytes it changes.
void handleRender(guiState& state, const httplib::Request& req, httplib::Response& res,
                  bodySource& body);
