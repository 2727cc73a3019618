#pragma once
// Helpers shared by the decoder tests: WAV files assembled byte by byte, temporary files, and
// the command-line reference tools (flac, lame) run on them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace valix {

namespace fixtures {

using bytes = std::vector<std::uint8_t>;

inline void putLE(bytes& out, std::uint64_t value, int byteCount) {
  for (int i = 0; i < byteCount; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void putText(bytes& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

// One RIFF chunk; declaredBytes < 0 writes the body's real size. An odd body gets its pad byte
// unless pad is false.
inline bytes chunk(const char* id, const bytes& body, std::int64_t declaredBytes = -1,
                   bool pad = true) {
  bytes out;
  putText(out, id);
  putLE(out, declaredBytes < 0 ? body.size() : static_cast<std::uint64_t>(declaredBytes), 4);
  out.insert(out.end(), body.begin(), body.end());
  if (pad && body.size() % 2 == 1) out.push_back(0);
  return out;
}

// A "fmt " body of 16 bytes (or more, zero-filled, for extensions).
inline bytes fmtBody(unsigned tag, unsigned channels, unsigned rateHz, unsigned bits,
                     std::size_t totalBytes = 16) {
  bytes out;
  putLE(out, tag, 2);
  putLE(out, channels, 2);
  putLE(out, rateHz, 4);
  putLE(out, rateHz * channels * (bits / 8), 4);
  putLE(out, channels * (bits / 8), 2);
  putLE(out, bits, 2);
  out.resize(std::max(out.size(), totalBytes), 0);
  return out;
}

// An extensible "fmt " body (40 bytes) whose sub-format identifier starts with subFormat.
inline bytes extensibleBody(unsigned subFormat, unsigned channels, unsigned rateHz, unsigned bits) {
  bytes out = fmtBody(65534, channels, rateHz, bits, 18);
  out[16] = 22;  // cbSize
  putLE(out, bits, 2);  // valid bits
  putLE(out, 0, 4);     // channel mask
  putLE(out, subFormat, 2);
  out.resize(40, 0);
  return out;
}

// "RIFF", a size, "WAVE", then the chunks as given.
inline bytes riff(const std::vector<bytes>& chunks) {
  bytes out;
  putText(out, "RIFF");
  std::size_t total = 4;
  for (const bytes& c : chunks) total += c.size();
  putLE(out, total, 4);
  putText(out, "WAVE");
  for (const bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// A canonical PCM WAV of interleaved integer samples (8-bit written unsigned).
inline bytes pcmWAV(const std::vector<std::int32_t>& interleaved, unsigned channels,
                    unsigned rateHz, unsigned bits) {
  bytes data;
  for (std::int32_t v : interleaved) {
    putLE(data, bits == 8 ? static_cast<std::uint32_t>(v + 128) : static_cast<std::uint32_t>(v),
          static_cast<int>(bits / 8));
  }
  return riff({chunk("fmt ", fmtBody(1, channels, rateHz, bits)), chunk("data", data)});
}

// Deterministic test signal: a sine per channel plus seeded noise, within bits of full scale.
inline std::vector<std::int32_t> testSignal(std::size_t frames, unsigned channels, unsigned bits,
                                            std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  const double peak = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
  std::vector<std::int32_t> out(frames * channels);
  for (std::size_t j = 0; j < frames; ++j) {
    for (unsigned c = 0; c < channels; ++c) {
      const double noise = static_cast<double>(engine() >> 11) * 0x1p-53 - 0.5;
      const double v = 0.6 * std::sin(0.01 * (c + 1) * static_cast<double>(j)) + 0.2 * noise;
      out[j * channels + c] = static_cast<std::int32_t>(std::lround(v * peak));
    }
  }
  return out;
}

inline bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const bytes& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
}

// A fresh folder removed at the end of the test.
struct tempDir {
  std::filesystem::path path;
  tempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "valix-decode-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~tempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

inline bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

inline std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::filesystem::path testdata(const std::string& sub) {
  return std::filesystem::path(VALIX_TESTDATA_DIR) / sub;
}

}  // namespace fixtures

}  // namespace valix
