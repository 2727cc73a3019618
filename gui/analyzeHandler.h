#pragma once
#include <httplib.h>

#include "gui/body.h"

namespace valix {

// Answers POST analyze: decodes the uploaded file (extension from the query key `ext`) and
// writes its reference pitch (`only` = "la") or its full analysis as JSON and a line feed;
// failures are 400 with a French message. Runs under the work lock; keeps nothing.
void handleAnalyze(const httplib::Request& req, httplib::Response& res, bodySource& body);

}  // namespace valix
