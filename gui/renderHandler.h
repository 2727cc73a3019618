#pragma once
#include <httplib.h>

#include "gui/body.h"
#include "gui/state.h"

namespace valix {

// Answers POST render: reads every setting of the query string into a render request and
// refuses a bad one before the upload is read (jeu=1 without a set loaded through the hrtf
// route: "aucun jeu HRTF personnel chargé"); then reads the upload, has the pipeline decode,
// process and write it as "resultat.wav" or "resultat.flac" into the state's folder, keeps the
// activity bytes, and answers {"rate":…,"source":…,"check":…}; failures are 400 with a French
// message. Runs under the work lock, which guards the result name and the activity bytes.
void handleRender(guiState& state, const httplib::Request& req, httplib::Response& res,
                  bodySource& body);

}  // namespace valix
