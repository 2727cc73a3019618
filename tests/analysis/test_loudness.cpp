#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "analysis/loudness.h"
#include "audio/read.h"
#include "audio/writeWAV.h"
#include "tests/loudnessTools.h"

namespace valix {

namespace fs = std::filesystem;

// The loudness's own K-weighting over segments that start half a second early gives the
// figures of libebur128's single pass to rounding (1e-9 LU, where one segment started from rest
// would be off by more), and the true peak exactly, with the loudest peak of the signal lying
// between the samples across a joint between true-peak blocks (2^20 frames in): a block computed
// without the signal before it would see a step from silence there and overshoot, one whose
// values were cut at its end would miss the last crests before the joint.
TEST(loudness, splitMeasureEqualsOnePass) {
  constexpr int rateHz = 44100;
  stereo x = pinkNoise((std::size_t{5} << 19) + 777, -30, 3);
  // A tone at a quarter of the sampling rate sampled 45 degrees off its crests: samples of 0.5,
  // crests of 0.5 * sqrt(2) between them.
  constexpr std::size_t joint = std::size_t{1} << 20;
  for (std::size_t i = joint - 32; i < joint + 32; ++i)
    x.ch[1][i] = static_cast<float>(
        0.5 * std::sqrt(2.0) *
        std::sin(std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4));
  const auto split = measureLoudness(rateHz, x);
  ASSERT_TRUE(split);
  const loudness whole = singlePass(rateHz, x);
  EXPECT_NEAR(split->integratedLufs, whole.integratedLufs, 1e-9);
  EXPECT_NEAR(split->rangeLu, whole.rangeLu, 1e-9);
  EXPECT_EQ(split->truePeakDbtp, whole.truePeakDbtp);
  EXPECT_GT(split->truePeakDbtp, 20 * std::log10(0.5) + 2.5) << "the crests between the samples";
}

// The blocks skipped are only those that cannot hold the peak: samples of 0.5 signed as the
// weights of the oversampling filter's half-sample phase (libebur128's 49-tap Hann-windowed sinc)
// rise to 0.5 times the sum of its absolute weights, 0.93, between two samples; a lone sample of
// 0.85 elsewhere is the sample peak. A bound on the oversampling any lower than the filter's
// would skip the first block for the second.
TEST(loudness, blockWithTheLargestOversamplingIsNotSkipped) {
  constexpr int rateHz = 44100;
  stereo x;
  x.ch[0].assign(rateHz, 0.0f);
  x.ch[1].assign(rateHz, 0.0f);
  constexpr int taps = 49, phases = 4, phase = 2;
  constexpr std::size_t at = 10 * 512 + 100;  // the sample that completes the weighted sum
  for (int j = phase; j < taps; j += phases) {
    const double m = j - (taps - 1) / 2.0;
    const double weight = std::sin(m * std::numbers::pi / phases) /
                          (m * std::numbers::pi / phases) * 0.5 *
                          (1 - std::cos(2 * std::numbers::pi * j / (taps - 1)));
    x.ch[0][at - static_cast<std::size_t>(j / phases)] = weight > 0 ? 0.5f : -0.5f;
  }
  x.ch[1][30000] = 0.85f;
  const auto split = measureLoudness(rateHz, x);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->truePeakDbtp, singlePass(rateHz, x).truePeakDbtp);
  EXPECT_NEAR(split->truePeakDbtp, 20 * std::log10(0.5 * 1.8642), 0.01);
}

// EBU Tech 3341: a 997 Hz sine at -23 dBFS in both channels reads -23 LUFS within 0.1 LU; its
// true peak is its amplitude, -23 dBTP (the 4x oversampling of a sine this low in frequency
// misses the crest by less than 0.01 dB).
TEST(loudness, referenceSineReadsItsLevel) {
  constexpr int rateHz = 48000;
  const double amplitude = std::pow(10.0, -23.0 / 20);
  stereo x;
  for (auto& channel : x.ch) {
    channel.resize(20 * rateHz);
    for (std::size_t i = 0; i < channel.size(); ++i)
      channel[i] = static_cast<float>(
          amplitude * std::sin(2 * std::numbers::pi * 997 * static_cast<double>(i) / rateHz));
  }
  const auto m = measureLoudness(rateHz, x);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->integratedLufs, -23, 0.1);
  EXPECT_NEAR(m->truePeakDbtp, -23, 0.01);
  EXPECT_NEAR(m->rangeLu, 0, 0.1);
}

TEST(loudness, silenceHasNoLoudnessAndNoPeak) {
  stereo x;
  x.ch[0].assign(44100 * 5, 0.0f);
  x.ch[1].assign(44100 * 5, 0.0f);
  const auto m = measureLoudness(44100, x);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->integratedLufs, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(m->truePeakDbtp, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(m->rangeLu, 0);
}

// Pink noise at known levels against ffmpeg's ebur128 filter, its own implementation of the
// same standard: within 0.1 LU integrated and 0.2 dB true peak (plus the 0.05 dB of rounding of
// ffmpeg's one-decimal true peak).
TEST(loudness, pinkNoiseAgreesWithFfmpeg) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  const fs::path dir = fs::temp_directory_path() / ("valix-loudness-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const struct {
    int rateHz;
    double rmsDbfs;
  } cases[] = {{44100, -30}, {44100, -20}, {48000, -17}, {96000, -24}};
  for (const auto& c : cases) {
    const stereo x = pinkNoise(static_cast<std::size_t>(c.rateHz) * 12, c.rmsDbfs, 21);
    const fs::path path = dir / "pink.wav";
    ASSERT_TRUE(writeWAVFile(path.string(), c.rateHz, 24, x));
    const auto ours = measureLoudness(c.rateHz, x);
    ASSERT_TRUE(ours);
    ASSERT_LT(ours->truePeakDbtp, -0.5) << "the file holds the signal unclipped";
    const auto theirs = measureWithFfmpeg(path);
    ASSERT_TRUE(theirs) << c.rmsDbfs;
    EXPECT_NEAR(ours->integratedLufs, theirs->integratedLufs, 0.1) << c.rateHz << " " << c.rmsDbfs;
    EXPECT_NEAR(ours->truePeakDbtp, theirs->truePeakDbtp, 0.25) << c.rateHz << " " << c.rmsDbfs;
  }
  fs::remove_all(dir);
}

// The same agreement with libebur128's single pass at every rate the oversampling treats apart
// (four phases, two, none) and on real music: a track whose loudness moves, read from the
// conformance files, and pink noise whose level steps by 12 dB every 7 s so that the range
// and both gates have blocks on either side.
TEST(loudness, agreesWithOnePassOfLibebur128) {
  struct signal {
    const char* name;
    int rateHz;
    stereo x;
  };
  std::vector<signal> signals;
  for (int rateHz : {44100, 48000, 96000, 192000}) {
    stereo x = pinkNoise(static_cast<std::size_t>(rateHz) * 31 + 123, -20, 8);
    for (auto& channel : x.ch)
      for (std::size_t i = 0; i < channel.size(); ++i)
        if (i / (7 * static_cast<std::size_t>(rateHz)) % 2 == 1) channel[i] *= 0.25f;
    signals.push_back({"pink noise in steps", rateHz, std::move(x)});
  }
  const fs::path subset = fs::path(VALIX_TESTDATA_DIR) / "flac" / "subset";
  for (const char* name : {"01 - blocksize 4096.flac",
                           "29 - high resolution audio, blocksize "
                           "16384.flac"}) {
    if (!fs::exists(subset / name)) continue;
    auto track = read((subset / name).string());
    ASSERT_TRUE(track) << name;
    signals.push_back({name, track->rateHz, std::move(track->x)});
  }
  for (const signal& s : signals) {
    const auto ours = measureLoudness(s.rateHz, s.x);
    ASSERT_TRUE(ours);
    const loudness whole = singlePass(s.rateHz, s.x);
    EXPECT_NEAR(ours->integratedLufs, whole.integratedLufs, 1e-9) << s.name << " " << s.rateHz;
    EXPECT_NEAR(ours->rangeLu, whole.rangeLu, 1e-9) << s.name << " " << s.rateHz;
    EXPECT_EQ(ours->truePeakDbtp, whole.truePeakDbtp) << s.name << " " << s.rateHz;
    EXPECT_GT(whole.rangeLu, 0.5) << s.name << " " << s.rateHz;
  }
}

// Real music (the excerpts of the FLAC conformance files, at several rates and depths) against
// ffmpeg, with the same tolerances as the pink noise.
TEST(loudness, musicAgreesWithFfmpeg) {
  const fs::path subset = fs::path(VALIX_TESTDATA_DIR) / "flac" / "subset";
  if (!fs::exists(subset)) GTEST_SKIP() << "no test data at " << subset;
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  const fs::path dir = fs::temp_directory_path() / ("valix-music-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* name :
       {"01 - blocksize 4096.flac", "19 - samplerate 35467Hz.flac", "21 - samplerate 22050Hz.flac",
        "29 - high resolution audio, blocksize "
        "16384.flac",
        "37 - 20 bit per sample.flac"}) {
    const fs::path copy = dir / "music.flac";
    fs::copy_file(subset / name, copy, fs::copy_options::overwrite_existing);
    const auto track = read(copy.string());
    ASSERT_TRUE(track) << name;
    const auto ours = measureLoudness(track->rateHz, track->x);
    ASSERT_TRUE(ours);
    const auto theirs = measureWithFfmpeg(copy);
    ASSERT_TRUE(theirs) << name;
    EXPECT_NEAR(ours->integratedLufs, theirs->integratedLufs, 0.1) << name;
    EXPECT_NEAR(ours->truePeakDbtp, theirs->truePeakDbtp, 0.25) << name;
  }
  fs::remove_all(dir);
}

}  // namespace valix
