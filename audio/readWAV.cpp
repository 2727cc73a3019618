#include "audio/readWAV.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/workers.h"

namespace valix {

namespace {

// Format tags of the "fmt " chunk (Microsoft's mmreg.h).
constexpr std::uint16_t formatPCM = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 65534;

// Smallest "fmt " body we read (WAVEFORMAT + wBitsPerSample) and the size that reaches the
// first two bytes of an extensible file's sub-format identifier.
constexpr std::size_t fmtMinBytes = 16;
constexpr std::size_t fmtSubFormatEndBytes = 26;
constexpr std::size_t chunkHeaderBytes = 8;
constexpr std::size_t riffHeaderBytes = 12;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

bool isId(const std::uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

struct wavFormat {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rateHz = 0;
  std::uint16_t bitsPerSample = 0;
};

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

// Frames below which a file is converted by one thread: starting another one costs more.
constexpr std::size_t framesPerWorker = std::size_t{1} << 16;

unsigned workersFor(std::size_t frames) {
  return static_cast<unsigned>(
      std::clamp<std::size_t>(frames / framesPerWorker, 1, processorCount()));
}

// From this magnitude on a 64-bit float rounds to a 32-bit infinity: halfway between the largest
// float and 2^128, where rounding to even goes up.
constexpr double floatOverflow = 0x1.ffffffp127;

// Whether the 64-bit float sample at p is a value (not a NaN nor an infinity, which are silence)
// too large for the track's 32-bit samples.
bool beyondFloats(const std::uint8_t* p) {
  const double magnitude = std::fabs(std::bit_cast<double>(le64(p)));
  return magnitude >= floatOverflow && magnitude <= std::numeric_limits<double>::max();
}

// Whether a 64-bit float file holds such a value in one of the two channels that are read. It
// would be read as an infinity, and render as silence: the file is refused instead.
bool holdsValuesBeyondFloats(std::span<const std::uint8_t> data, std::size_t channels) {
  const std::size_t frameBytes = float64::bytes * channels;
  const std::size_t frames = data.size() / frameBytes;
  const std::size_t rightOffset = channels > 1 ? float64::bytes : 0;
  std::atomic<bool> found = false;
  splitWork(frames, workersFor(frames), [&](std::size_t begin, std::size_t end) {
    bool beyond = false;
    const std::uint8_t* frame = data.data() + begin * frameBytes;
    for (std::size_t j = begin; j < end; ++j, frame += frameBytes)
      beyond = beyond | beyondFloats(frame) | beyondFloats(frame + rightOffset);
    if (beyond) found = true;
  });
  return found;
}

// Converts every whole frame into both output channels, in contiguous ranges over the workers.
// The right channel reads source channel 1, or channel 0 again for a mono file.
template <class convert>
stereo convertFrames(std::span<const std::uint8_t> data, std::size_t channels) {
  const std::size_t frameBytes = convert::bytes * channels;
  const std::size_t frames = data.size() / frameBytes;
  const std::size_t rightOffset = channels > 1 ? convert::bytes : 0;
  stereo out;
  out.ch[0].resize(frames);
  out.ch[1].resize(frames);
  float* left = out.ch[0].data();
  float* right = out.ch[1].data();
  splitWork(frames, workersFor(frames), [&](std::size_t begin, std::size_t end) {
    const std::uint8_t* frame = data.data() + begin * frameBytes;
    const convert sample;
    for (std::size_t j = begin; j < end; ++j, frame += frameBytes) {
      left[j] = sample(frame);
      right[j] = sample(frame + rightOffset);
    }
  });
  return out;
}

result<stereo> convertData(const wavFormat& format, std::span<const std::uint8_t> data) {
  const std::size_t channels = format.channels;
  if (format.tag == formatPCM) {
    switch (format.bitsPerSample) {
      case 8: return convertFrames<pcm8>(data, channels);
      case 16: return convertFrames<pcm16>(data, channels);
      case 24: return convertFrames<pcm24>(data, channels);
      case 32: return convertFrames<pcm32>(data, channels);
      default: break;
    }
  } else if (format.tag == formatFloat) {
    switch (format.bitsPerSample) {
      case 32: return convertFrames<float32>(data, channels);
      case 64:
        if (holdsValuesBeyondFloats(data, channels)) return fail(overflowMessage);
        return convertFrames<float64>(data, channels);
      default: break;
    }
  }
  return fail("format WAV non pris en charge");
}

}  // namespace

result<decoded> readWAV(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* file = bytes.data();
  const std::size_t fileBytes = bytes.size();
  if (fileBytes < riffHeaderBytes || !isId(file, "RIFF") || !isId(file + 8, "WAVE")) {
    return fail("fichier WAV invalide");
  }

  wavFormat format;
  bool haveFormat = false;
  std::span<const std::uint8_t> data;
  bool haveData = false;
  // 64-bit positions: a 32-bit size added to a position may pass 4 GiB.
  std::uint64_t pos = riffHeaderBytes;
  while (pos + chunkHeaderBytes <= fileBytes) {
    const std::uint8_t* header = file + pos;
    const std::uint64_t declaredBytes = le32(header + 4);
    const std::uint64_t bodyStart = pos + chunkHeaderBytes;
    // A body that claims more than the file holds is cut at the end of the file, which is also
    // how a stream written without its final size (0xFFFFFFFF) is read to its end.
    const std::size_t bodyBytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(declaredBytes, fileBytes - bodyStart));
    const std::span<const std::uint8_t> body = bytes.subspan(bodyStart, bodyBytes);
    if (isId(header, "fmt ") && bodyBytes >= fmtMinBytes) {
      format.tag = le16(body.data());
      format.channels = le16(body.data() + 2);
      format.rateHz = le32(body.data() + 4);
      format.bitsPerSample = le16(body.data() + 14);
      if (format.tag == formatExtensible && bodyBytes >= fmtSubFormatEndBytes) {
        format.tag = le16(body.data() + 24);
      }
      haveFormat = true;
    } else if (isId(header, "data")) {
      data = body;
      haveData = true;
    }
    // RIFF pads every odd-sized chunk to an even length.
    pos = bodyStart + declaredBytes + (declaredBytes & 1);
  }

  // A rate that does not fit the int of `decoded` cannot be a real audio rate either.
  if (!haveFormat || !haveData || format.channels == 0 || format.rateHz == 0 ||
      format.rateHz > static_cast<std::uint32_t>(INT32_MAX)) {
    return fail("format WAV non pris en charge");
  }
  auto signal = convertData(format, data);
  if (!signal) return std::unexpected(std::move(signal.error()));
  return decoded{static_cast<int>(format.rateHz), std::move(*signal)};
}

}  // namespace valix
