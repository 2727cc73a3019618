/*
 * Tests the choice of reader by file extension and the reading of files from disk. `decode` picks
 * its decoder from the extension alone, ignoring letter case but not spelling, and never looks at
 * the bytes to guess a format. `pathExtension` takes the extension from the last dot of the file
 * name only. `read` applies the same extension rule to a real file. It reports file-system
 * failures with the path and the system message, and returns long files in full. Files are written
 * into a `tempDir` from WAVs built by the fixtures.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "audio/decode.h"
#include "audio/read.h"
#include "test_decodeFixtures.h"

namespace valix {

using namespace fixtures;

namespace {

// The exact text, in French, that both `decode` and `read` give for a refused extension.
const std::string refusedExtension = "seuls les fichiers .wav, .mp3 et .flac sont acceptés";

// Two 16-bit channels, frames (0, 16384) and (−16384, 0); dividing by 32768 gives channel 0 = {0,
// −0.5} and channel 1 = {0.5, 0}.
bytes smallWAV() { return pcmWAV({0, 16384, -16384, 0}, 2, 44100, 16); }

struct extensionCase {
  const char* extension;
  bool accepted;
};

class decodeExtension : public ::testing::TestWithParam<extensionCase> {};

TEST_P(decodeExtension, choosesTheReaderByExtensionOnly) {
  const auto got = decode(smallWAV(), GetParam().extension);
  if (GetParam().accepted) {
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->rateHz, 44100);
    EXPECT_EQ(got->x.ch[1], (channelData{0.5, 0}));
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, refusedExtension);
  }
}

// Case variants of ".wav" pass; a longer name, an empty string, a missing dot or a space before
// the name is refused.
INSTANTIATE_TEST_SUITE_P(table, decodeExtension,
                         ::testing::Values(extensionCase{".wav", true}, extensionCase{".WAV", true},
                                           extensionCase{".Wav", true},
                                           extensionCase{".wave", false}, extensionCase{"", false},
                                           extensionCase{"wav", false},
                                           extensionCase{".ogg", false},
                                           extensionCase{". wav", false}));

// The content is never sniffed: WAV bytes named .flac or .mp3 go to those decoders. Silence
// holds no MPEG sync word, so the MP3 decoder finds no frame at all.
TEST(decode, wavBytesUnderAnotherExtensionAreNotReadAsWAV) {
  // 2000 zero samples over two channels: 1000 frames of silence.
  const bytes silence = pcmWAV(std::vector<std::int32_t>(2000, 0), 2, 44100, 16);
  ASSERT_TRUE(decode(silence, ".wav").has_value());
  const auto asFLAC = decode(silence, ".FLAC");
  ASSERT_FALSE(asFLAC.has_value());
  EXPECT_EQ(asFLAC.error().message, "fichier FLAC invalide");
  const auto asMP3 = decode(silence, ".mp3");
  ASSERT_FALSE(asMP3.has_value());
  EXPECT_EQ(asMP3.error().message, "fichier audio vide");
}

struct pathCase {
  const char* path;
  const char* extension;
};

class pathExtensionTable : public ::testing::TestWithParam<pathCase> {};

TEST_P(pathExtensionTable, takesTheLastDotOfTheFileName) {
  EXPECT_EQ(pathExtension(GetParam().path), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    table, pathExtensionTable,
    ::testing::Values(pathCase{"song.wav", ".wav"}, pathCase{"/music/SONG.WAV", ".WAV"},
                      pathCase{"a.b/track", ""}, pathCase{"C:\\x.y\\track", ""},
                      pathCase{"C:\\music\\track.Flac", ".Flac"}, pathCase{"mix.tar.mp3", ".mp3"},
                      pathCase{"noext", ""}, pathCase{"dir/.hidden", ".hidden"},
                      pathCase{"ends.", "."}));

TEST(read, readsAFileByItsUpperCaseExtension) {
  tempDir dir;
  writeFile(dir / "SONG.WAV", smallWAV());
  const auto got = read((dir / "SONG.WAV").string());
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->x.ch[0], (channelData{0, -0.5}));
  writeFile(dir / "song.wave", smallWAV());
  const auto refused = read((dir / "song.wave").string());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, refusedExtension);
}

TEST(read, fileSystemErrorsCarryThePathAndTheSystemMessage) {
  tempDir dir;
  const std::string missing = (dir / "absent.wav").string();
  const auto absent = read(missing);
  ASSERT_FALSE(absent.has_value());
  // The message is the path, ": ", then strerror of the error; a folder fails with EISDIR.
  EXPECT_EQ(absent.error().message, missing + ": " + std::strerror(ENOENT));
  const std::string folder = (dir / "folder.wav").string();
  std::filesystem::create_directory(folder);
  const auto isFolder = read(folder);
  ASSERT_FALSE(isFolder.has_value());
  EXPECT_EQ(isFolder.error().message, folder + ": " + std::strerror(EISDIR));
}

TEST(read, largeFileArrivesWhole) {
  tempDir dir;
  const std::size_t frames = 300000;  // several read chunks
  const auto samples = testSignal(frames, 1, 16, 3);
  writeFile(dir / "long.wav", pcmWAV(samples, 1, 22050, 16));
  const auto got = read((dir / "long.wav").string());
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->x.frames(), frames);
  // Only a mono file is written, yet its last sample is checked in channel 1, scaled by 1/32768.
  EXPECT_EQ(got->x.ch[1][frames - 1], samples.back() / 32768.0);
}

}  // namespace

}  // namespace valix
