#pragma once
#include <httplib.h>

#include <string>
#include <string_view>

#include "gui/state.h"

namespace valix {

// Registers the ten routes of the route table, in its order, each for the exact path under
// the state's prefix. The front door (frontDoor) has already refused every other request.
void addRoutes(httplib::Server& server, guiState& state);

// Content type of a result file: "audio/" + the name's extension without its dot
// ("audio/wav", "audio/flac"; "audio/" when the name has no extension), except "audio/mpeg"
// for ".mp3".
std::string resultType(std::string_view name);

}  // namespace valix
