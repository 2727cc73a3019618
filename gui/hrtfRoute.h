#pragma once
#include <httplib.h>

#include "gui/body.h"
#include "gui/state.h"

namespace valix {

// Answers POST hrtf: the body is a SOFA file (at most maxSOFABytes), `nom` in the query its name.
// The file is read in a child process with a time limit and converted (loadSOFA); the set then
// replaces the state's for the rest of the session and the answer is
// {"nom":…,"directions":…,"rate":…,"libelle":…} (libelle as hrtfLabel writes it). Any refusal
// is 400 with "jeu HRTF illisible : …", and the state's set stays the one it was.
void handleHRTF(guiState& state, const httplib::Request& req, httplib::Response& res,
                bodySource& body);

}  // namespace valix
