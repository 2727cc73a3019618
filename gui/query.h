#pragma once
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "audio/error.h"

// The first value of a query key; empty when the key is absent.
std::string firstValue(const httplib::Request& req, const std::string& key);

// The upload's extension for the decoder: "." + the first value of `ext`.
std::string extensionOf(const httplib::Request& req);

// Text read as a 64-bit float: optional sign, decimal digits with an optional fraction and
// exponent, or inf/infinity/nan; the whole text must be used. Nothing otherwise, nor for a
// finite number beyond the double range.
std::optional<double> parseNumber(std::string_view text);

// Text read as a decimal integer with an optional sign; 0 when it is not one or overflows.
long long parseIntegerOrZero(std::string_view text);

// The query-number reader: the key's first value as a number within [min, max] (NaN and
// infinities never pass), else the error "réglage invalide : " + key.
result<double> queryNumber(const httplib::Request& req, const std::string& key, double min,
                           double max);
