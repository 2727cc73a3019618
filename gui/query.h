#pragma once
#include <httplib.h>

#include <string>

#include "pipeline/settingText.h"

namespace valix {

// The first value of a query key; empty when the key is absent.
std::string firstValue(const httplib::Request& req, const std::string& key);

// The query's keys as the settings that the pipeline reads.
settingLookup queryLookup(const httplib::Request& req);

// The upload's extension for the decoder: "." + the first value of `ext`.
std::string extensionOf(const httplib::Request& req);

}  // namespace valix
