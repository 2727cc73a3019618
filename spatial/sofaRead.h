#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/error.h"
#include "spatial/measuredSet.h"

namespace valix {

// Limits on a SOFA file, which comes from outside and is parsed by a C library: checked before
// the library sees it (size) or before any of its data is used (the rest).
inline constexpr std::uint64_t maxSOFABytes = 64 << 20;
inline constexpr std::size_t maxSOFADirections = 65536;
inline constexpr std::size_t maxSOFATaps = 16384;
// Directions × taps, about 32 MiB of responses for both ears.
inline constexpr std::size_t maxSOFAValues = std::size_t{1} << 22;

// The measurements of a SOFA file of the SimpleFreeFieldHRIR convention (AES69): two receivers
// (the left one first, whatever the file's order), one response per receiver and direction,
// positions in spherical or cartesian coordinates, one sample rate, optional delays. Every
// refusal is a French message starting "jeu HRTF illisible : " with the reason: not HDF5, another
// convention, not two receivers, no direction, sizes beyond the limits above or not matching one
// another, responses, positions or delays that are not finite, an unsupported rate, a damaged or
// truncated file. Parses in this process: see readSOFAApart for files from outside.
result<measuredSet> readSOFA(std::span<const unsigned char> bytes);

// Whether m keeps the promises of readSOFA's measurements: sizes that agree with one another and
// stay within the limits, a supported rate, finite responses ("réponses non finies (NaN ou
// infini)"), directions in range ("positions des sources non finies"), delays from 0 to
// maxSOFATaps samples ("retards non valides"); a size or rate that does not is the reason of
// `otherwise`.
status checkMeasured(const measuredSet& m, std::string_view otherwise);

// A refusal of a SOFA file: "jeu HRTF illisible : " and the reason.
std::unexpected<error> sofaRefusal(std::string_view reason);

}  // namespace valix
