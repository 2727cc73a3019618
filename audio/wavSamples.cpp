#include "audio/wavSamples.h"

#include <bit>
#include <limits>

namespace valix {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// A sample as the track holds it. A NaN or infinite sample carries no sound, and one alone would
// spread over the whole rendering: it is read as silence. Tested on the bits, so that the
// converting loops stay free of branches.
float stored(float v) {
  constexpr auto exponentBits =
      std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  return (std::bit_cast<std::uint32_t>(v) & exponentBits) == exponentBits ? 0.0f : v;
}

// One sample converter per stored format; each maps the bytes of one sample to full scale ±1,
// as the track holds it. Every integer format but the 32-bit one is exact in a float, and
// scaling by a power of two does not change the rounding of that one.
struct pcm8 {
  static constexpr std::size_t bytes = 1;
  float operator()(const std::uint8_t* p) const { return static_cast<float>(p[0] - 128) * 0x1p-7f; }
};
struct pcm16 {
  static constexpr std::size_t bytes = 2;
  float operator()(const std::uint8_t* p) const {
    return static_cast<float>(static_cast<std::int16_t>(le16(p))) * 0x1p-15f;
  }
};
struct pcm24 {
  static constexpr std::size_t bytes = 3;
  float operator()(const std::uint8_t* p) const {
    // The three bytes go to the top of a 32-bit word, so the sign comes for free.
    const std::uint32_t word = (static_cast<std::uint32_t>(p[0]) << 8) |
                               (static_cast<std::uint32_t>(p[1]) << 16) |
                               (static_cast<std::uint32_t>(p[2]) << 24);
    return static_cast<float>(static_cast<std::int32_t>(word)) * 0x1p-31f;
  }
};
struct pcm32 {
  static constexpr std::size_t bytes = 4;
  float operator()(const std::uint8_t* p) const {
    return static_cast<float>(static_cast<std::int32_t>(le32(p))) * 0x1p-31f;
  }
};
struct float32 {
  static constexpr std::size_t bytes = 4;
  float operator()(const std::uint8_t* p) const { return stored(std::bit_cast<float>(le32(p))); }
};
struct float64 {
  static constexpr std::size_t bytes = 8;
  float operator()(const std::uint8_t* p) const {
    return stored(static_cast<float>(std::bit_cast<double>(le64(p))));
  }
};

template <class convert>
void convertFrames(const std::uint8_t* frame, std::size_t n, std::size_t channels, float* left,
                   float* right) {
  const std::size_t frameBytes = convert::bytes * channels;
  const std::size_t rightOffset = channels > 1 ? convert::bytes : 0;
  const convert sample;
  for (std::size_t j = 0; j < n; ++j, frame += frameBytes) {
    left[j] = sample(frame);
    right[j] = sample(frame + rightOffset);
  }
}

}  // namespace

frameConverter converterFor(const wavFormat& format) {
  if (format.tag == wavFormatPCM) {
    switch (format.bitsPerSample) {
      case 8: return convertFrames<pcm8>;
      case 16: return convertFrames<pcm16>;
      case 24: return convertFrames<pcm24>;
      case 32: return convertFrames<pcm32>;
      default: break;
    }
  } else if (format.tag == wavFormatFloat) {
    switch (format.bitsPerSample) {
      case 32: return convertFrames<float32>;
      case 64: return convertFrames<float64>;
      default: break;
    }
  }
  return nullptr;
}

std::size_t sampleBytes(const wavFormat& format) {
  return converterFor(format) ? format.bitsPerSample / 8u : 0;
}

}  // namespace valix
