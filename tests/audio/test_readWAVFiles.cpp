/*
 * Checks decode on WAV files from other projects' test suites, found under testdata("wav"). One
 * test runs a fixed table of files, each to an exact message or to a rate and frame count. Another
 * walks every file in the tree and requires either a non-empty track with equal channel lengths or
 * a non-empty message. The third compares sample values in the valid folder with sox's conversion
 * of the same files to raw doubles. Each test skips when its folder or sox is absent, so the suite
 * passes without the data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "test_decodeFixtures.h"

namespace valix {

using namespace fixtures;

namespace {

// WAV files written by other projects' test suites. Expected outcomes follow from the chunk
// layouts listed in the folder's notes (sizes, format tags, bit depths) under this reader's
// rules: sizes past the end are cut, block alignment and valid bits are not read, RF64 and RIFX
// are not RIFF.
struct fileCase {
  const char* file;
  // An empty message means the file must decode; rateHz and frames are checked only then.
  std::string message;
  int rateHz = 0;
  std::size_t frames = 0;
};

// Frame counts are data bytes divided by bytes per frame, and integer division drops a trailing
// partial frame, so 16 / 6 gives 2.
const std::vector<fileCase> fileCases = {
    {"wavefile/invalid/bad_riff_header.wav", "fichier WAV invalide"},
    {"wavefile/invalid/empty.wav", "fichier WAV invalide"},
    {"wavefile/invalid/incomplete_riff_format.wav", "fichier WAV invalide"},
    {"go-audio/sample.avi", "fichier WAV invalide"},
    {"taglib/rf64.wav", "fichier WAV invalide"},
    {"scipy/test-44100Hz-2ch-32bit-float-be.wav", "fichier WAV invalide"},
    {"wavefile/invalid/no_data_chunk.wav", "format WAV non pris en charge"},
    {"wavefile/invalid/extensible_format_chunk_extension_missing.wav",
     "format WAV non pris en charge"},
    {"wavefile/invalid/empty_format_chunk.wav", "format WAV non pris en charge"},
    {"wavefile/unsupported/unsupported_bits_per_sample.wav", "format WAV non pris en charge"},
    {"wavefile/unsupported/bad_channel_count.wav", "format WAV non pris en charge"},
    {"wavefile/unsupported/bad_sample_rate.wav", "format WAV non pris en charge"},
    {"wavefile/unsupported/extensible_unsupported_subformat_guid.wav",
     "format WAV non pris en charge"},
    {"taglib/alaw.wav", "format WAV non pris en charge"},
    {"music-metadata/mpeglayer3.wav", "format WAV non pris en charge"},
    {"hound/fuzz/oom-48ae4cd061ff8578ad3f23dc87624bd365cf5216.wav",
     "format WAV non pris en charge"},
    {"wavefile/valid/no_samples.wav", "fichier audio vide"},
    {"taglib/zero-size-chunk.wav", "fichier audio vide"},
    {"wavefile/invalid/data_chunk_truncated.wav", "", 44100, 2240},
    {"wavefile/invalid/format_chunk_after_data_chunk.wav", "", 44100, 2240},
    {"wavefile/valid/extensible_format_chunk_oversized_extension_and_extra_bytes.wav", "", 44100,
     2240},
    {"wavefile/valid/mono_pcm_16_44100_junk_chunk_final_chunk_missing_padding_byte.wav", "", 44100,
     2240},
    {"wavefile/valid/mono_pcm_8_44100_with_padding_byte.wav", "", 44100, 2241},
    {"wavefile/unsupported/extensible_container_size_bigger_than_sample_size.wav", "", 44100, 2240},
    {"wavefile/valid/extensible_20_pcm_16_44100_speaker_mapping_overflow.wav", "", 44100, 2240},
    {"music-metadata/ffmpeg-missing-chunksize.wav", "", 44100, (110670 - 78) / 4},
    {"music-metadata/issue-819.wav", "", 16000, (5000 - 44) / 2},
    {"taglib/infloop.wav", "", 11025, 14083},
    {"scipy/test-8000Hz-le-3ch-5S-24bit.wav", "", 8000, 5},
    {"hound/pcmwaveformat-24bit-4byte-48kHz-stereo.wav", "", 48000, 16 / 6},
    {"go-audio/misaligned-chunk.wav", "", 44100, 3386880 / 6},
};

std::filesystem::path wavRoot() { return testdata("wav"); }

TEST(readWAVFiles, givesTheExpectedOutcome) {
  if (!std::filesystem::exists(wavRoot())) GTEST_SKIP() << "no WAV files at " << wavRoot();
  for (const fileCase& c : fileCases) {
    SCOPED_TRACE(c.file);
    const auto got = decode(readFile(wavRoot() / c.file), ".wav");
    if (!c.message.empty()) {
      // The streamed frame count is evaluated only when the assertion fails, that is when got
      // holds a track.
      ASSERT_FALSE(got.has_value()) << got->x.frames() << " frames";
      EXPECT_EQ(got.error().message, c.message);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->rateHz, c.rateHz);
      EXPECT_EQ(got->x.frames(), c.frames);
      // The right channel must have the same length, because a mono file fills both channels.
      EXPECT_EQ(got->x.ch[1].size(), c.frames);
    }
  }
}

TEST(readWAVFiles, everyFileEndsInASignalOrAMessage) {
  if (!std::filesystem::exists(wavRoot())) GTEST_SKIP() << "no WAV files at " << wavRoot();
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(wavRoot())) {
    // The folder's notes file is not audio, so it is skipped.
    if (!entry.is_regular_file() || entry.path().filename() == "README.txt") continue;
    SCOPED_TRACE(entry.path().string());
    const auto got = decode(readFile(entry.path()), ".wav");
    ++files;
    if (got) {
      EXPECT_GT(got->x.frames(), 0u);
      EXPECT_EQ(got->x.ch[0].size(), got->x.ch[1].size());
    } else {
      EXPECT_FALSE(got.error().message.empty());
    }
  }
  // A floor of 190 makes a mostly empty tree fail rather than pass after checking few files.
  EXPECT_GE(files, 190);
}

// Sample values of the plain valid files against sox's reading of them (first two channels, a
// mono file in both). sox carries samples as 32-bit integers, so floats agree to 2^-30.
TEST(readWAVFiles, validFilesMatchSox) {
  const auto folder = wavRoot() / "wavefile/valid";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no WAV files at " << folder;
  if (!haveTool("sox")) GTEST_SKIP() << "sox is not installed";
  tempDir dir;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Only files whose names mark a PCM or float encoding are compared.
    if (name.find("pcm_") == std::string::npos && name.find("float_") == std::string::npos) {
      continue;
    }
    SCOPED_TRACE(name);
    const auto got = decode(readFile(entry.path()), ".wav");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    const bool mono = name.find("mono") != std::string::npos;
    const auto raw = dir / "sox.f64";
    // remix 1 1 copies a mono channel into both outputs and remix 1 2 keeps the first two, so
    // sox's output matches the reader's two channels.
    if (run("sox " + quoted(entry.path()) + " -t f64 " + quoted(raw) +
            (mono ? " remix 1 1" : " remix 1 2") + " 2>/dev/null") != 0) {
      continue;  // sox refuses odd-sized "fmt " chunks, which this reader accepts
    }
    const bytes reference = readFile(raw);
    // Each frame takes 16 bytes, two 8-byte doubles, so 2240 frames must give 35840 bytes.
    ASSERT_EQ(reference.size(), got->x.frames() * 16);
    for (std::size_t j = 0; j < got->x.frames(); ++j) {
      for (int c = 0; c < 2; ++c) {
        double expected = 0;
        // The double for channel c of frame j sits at 16 * j + 8 * c, and memcpy reads it without
        // relying on the buffer's alignment.
        std::memcpy(&expected, reference.data() + 16 * j + 8 * c, 8);
        ASSERT_NEAR(got->x.ch[c][j], expected, 0x1p-30) << "frame " << j << " channel " << c;
      }
    }
    ++compared;
  }
  // At least 30 files must actually be compared, so files skipped by sox cannot empty the check.
  EXPECT_GE(compared, 30);
}

}  // namespace

}  // namespace valix
