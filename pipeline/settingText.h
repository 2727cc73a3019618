#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "audio/error.h"

namespace valix {

// The first value of a setting by its key; empty when the setting is absent.
using settingLookup = std::function<std::string(const std::string& key)>;

// Text read as a 64-bit float: optional sign, decimal digits with an optional fraction and
// exponent, or inf/infinity/nan; the whole text must be used. Nothing otherwise, nor for a
// finite number beyond the double range.
std::optional<double> parseNumber(std::string_view text);

// Text read as a decimal integer with an optional sign; 0 when it is not one or overflows.
long long parseIntegerOrZero(std::string_view text);

// The setting `key` as a number within [min, max] (NaN and infinities never pass), else the
// error "réglage invalide : " + key.
result<double> settingNumber(const settingLookup& value, const std::string& key, double min,
                             double max);

}  // namespace valix
