#pragma once
#include <cstdint>
#include <string>

namespace valix {

// A byte limit as the system's messages write it: in the largest binary unit it reaches
// ("octets", "Ko", "Mo", "Go", each 1024 of the one before), rounded down to one decimal with a
// decimal comma, a zero decimal left out: 65536 → "64 Ko", 2500 MiB → "2,4 Go". Rounded down
// so that a limit is never written larger than it is.
std::string byteSize(std::uint64_t bytes);

}  // namespace valix
