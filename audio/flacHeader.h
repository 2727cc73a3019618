#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace valix {

// Size of the stream header: the "fLaC" marker and one STREAMINFO block.
inline constexpr std::size_t flacHeaderBytes = 42;

// Block size of every frame but possibly the last, in samples per channel.
inline constexpr int flacBlockSamples = 4096;

// The stream header of a two-channel stream at rateHz with bits per sample and totalSamples per
// channel: "fLaC" and the metadata block STREAMINFO, with block sizes 4096, the smallest and
// largest frame sizes in bytes (24 bits each) and the MD5 digest of the audio. STREAMINFO is
// flagged as the last metadata block unless other blocks follow it.
std::array<std::uint8_t, flacHeaderBytes> flacHeader(int rateHz, int bits,
                                                     std::uint64_t totalSamples,
                                                     std::uint32_t minFrameBytes,
                                                     std::uint32_t maxFrameBytes,
                                                     const std::array<std::uint8_t, 16>& digest,
                                                     bool blocksFollow = false);

}  // namespace valix
