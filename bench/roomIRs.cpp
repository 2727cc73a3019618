// Writes the four default room responses (left loudspeaker to left and right ear, right
// loudspeaker to left and right ear) at a given rate as one 4-channel 32-bit float WAV, so that
// a reference tool can run the same four convolutions as the 3D mode.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "spatial/opts.h"
#include "spatial/roomIRs.h"

using namespace valix;

namespace {

void put32(std::ofstream& f, std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); }
void put16(std::ofstream& f, std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s rateHz out.wav\n", argv[0]);
    return 2;
  }
  const int rateHz = std::atoi(argv[1]);
  opts o = defaultOpts();
  o.room = 0.3;  // the console's default for 3D
  const auto irs = roomIRs(rateHz, o);
  constexpr std::uint16_t channels = 4;
  constexpr std::uint16_t bytesPerSample = 4;
  const auto dataBytes = static_cast<std::uint32_t>(irs[0].size() * channels * bytesPerSample);
  std::ofstream f(argv[2], std::ios::binary);
  f.write("RIFF", 4);
  put32(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  put32(f, 16);
  put16(f, 3);  // IEEE float
  put16(f, channels);
  put32(f, static_cast<std::uint32_t>(rateHz));
  put32(f, static_cast<std::uint32_t>(rateHz) * channels * bytesPerSample);
  put16(f, channels * bytesPerSample);
  put16(f, bytesPerSample * 8);
  f.write("data", 4);
  put32(f, dataBytes);
  for (std::size_t i = 0; i < irs[0].size(); ++i) {
    for (const auto& ir : irs) {
      const auto v = static_cast<float>(ir[i]);
      f.write(reinterpret_cast<const char*>(&v), 4);
    }
  }
  std::printf("%zu\n", irs[0].size());
  return f ? 0 : 1;
}
