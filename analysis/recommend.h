#pragma once
#include <map>
#include <string>

namespace valix {

// Recommended values of page controls by control name; std::map keeps the names in ascending
// byte order, the order in which they are written.
using settingTable = std::map<std::string, double>;

// Length of one 8D turn for a tempo (BPM > 0): 16 beats, doubled or halved into 8 … 20 s,
// rounded to a tenth of a second.
double turnSeconds(double tempoBpm);

}  // namespace valix
