#pragma once
#include <vector>

#include "audio/error.h"
#include "cli/batch.h"
#include "pipeline/speakerFiles.h"

namespace valix {

// Checks, before anything is written, that no output of the run would replace one of the run's
// inputs (the files to render and the impulse-response files) or an earlier output of the same
// run. An output that is the very file it renders is left to process, which refuses it after
// rendering. Paths count as the same when they name the same file once "." and ".." and links
// are resolved, or when both exist and are the same file.
status checkOutputs(const std::vector<planned>& renderings, const speakerFiles& irs);

}  // namespace valix
