#pragma once
// Loudness fixtures: seeded pink noise at a chosen level, libebur128 fed a whole signal in one
// pass, and ffmpeg's ebur128 filter as the outside measure of a written file.
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "analysis/loudness.h"
#include "audio/stereo.h"
#include "tests/noise.h"
#include "tests/tagFixtures.h"

namespace valix {

// Pink noise (Paul Kellet's filter of white noise, within 0.05 dB of -3 dB per octave from
// 9 Hz to the Nyquist frequency at 44.1 kHz), independent on each side, scaled to an RMS level
// of rmsDbfs on each channel.
inline stereo pinkNoise(std::size_t frames, double rmsDbfs, std::uint64_t seed) {
  stereo x;
  for (int c = 0; c < 2; ++c) {
    const std::vector<double> white = noise(frames, seed + static_cast<std::uint64_t>(c));
    std::vector<double> pink(frames);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, energy = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double w = white[i];
      b0 = 0.99886 * b0 + w * 0.0555179;
      b1 = 0.99332 * b1 + w * 0.0750759;
      b2 = 0.96900 * b2 + w * 0.1538520;
      b3 = 0.86650 * b3 + w * 0.3104856;
      b4 = 0.55000 * b4 + w * 0.5329522;
      b5 = -0.7616 * b5 - w * 0.0168980;
      pink[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
      b6 = w * 0.115926;
      energy += pink[i] * pink[i];
    }
    const double scale =
        std::pow(10.0, rmsDbfs / 20) / std::sqrt(energy / static_cast<double>(frames));
    for (double& v : pink) v *= scale;
    x.ch[c] = narrowed(pink);
  }
  return x;
}

// The three figures from one libebur128 meter fed the whole signal in one pass.
inline loudness singlePass(int rateHz, const stereo& x) {
  ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(rateHz),
                                      EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  std::vector<float> interleaved(2 * x.frames());
  for (std::size_t i = 0; i < x.frames(); ++i) {
    interleaved[2 * i] = x.ch[0][i];
    interleaved[2 * i + 1] = x.ch[1][i];
  }
  ebur128_add_frames_float(state, interleaved.data(), x.frames());
  loudness m;
  ebur128_loudness_global(state, &m.integratedLufs);
  ebur128_loudness_range(state, &m.rangeLu);
  double left = 0, right = 0;
  ebur128_true_peak(state, 0, &left);
  ebur128_true_peak(state, 1, &right);
  m.truePeakDbtp = 20 * std::log10(std::max(left, right));
  ebur128_destroy(&state);
  return m;
}

// What ffmpeg's ebur128 filter finds in a file: the integrated loudness with three decimals
// (the filter's metadata), the true peak with one (its summary, the only place it gives it in
// dB for the whole file).
struct ffmpegLoudness {
  double integratedLufs = 0;
  double truePeakDbtp = 0;
};

inline std::optional<ffmpegLoudness> measureWithFfmpeg(const std::filesystem::path& path) {
  const auto metadata = path.parent_path() / "ebur128.txt";
  const std::string summary =
      tagFixtures::outputOf("ffmpeg -nostdin -hide_banner -nostats -i '" + path.string() +
                            "' -af ebur128=peak=true:metadata=1,ametadata=mode=print:file='" +
                            metadata.string() + "' -f null - 2>&1");
  std::optional<ffmpegLoudness> found;
  std::istringstream metadataLines(tagFixtures::outputOf("cat '" + metadata.string() + "'"));
  for (std::string line; std::getline(metadataLines, line);) {
    if (line.starts_with("lavfi.r128.I=")) {
      found.emplace();
      found->integratedLufs = std::stod(line.substr(13));
    }
  }
  const auto peak = summary.rfind("Peak:");
  if (!found || peak == std::string::npos) return std::nullopt;
  found->truePeakDbtp = std::stod(summary.substr(peak + 5));
  return found;
}

}  // namespace valix
