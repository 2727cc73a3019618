/*
 * Tests that streamWAV opens WAV files, from a path or from bytes in memory, with the same outcome
 * as the whole readers (read, or decode plus readTags). expectSameAsWholeRead opens each file four
 * ways and hands each pair to expectStreamAgrees. That helper compares the error message, or else
 * the rate, the tags and the samples, pulling the streamed samples both through heldCopy and
 * through random reads of the frameSource. madeCases builds the synthetic files from the RIFF
 * fixtures. The remaining tests cover the conformance files, which encodings stream, a file cut
 * short after opening, openTrack's choice and a missing file.
 */
#include "audio/wavFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "audio/heldCopy.h"
#include "audio/read.h"
#include "audio/readTags.h"
#include "test_decodeFixtures.h"

namespace valix {

using namespace fixtures;

namespace {

// The fields that tell two tag readings apart.
void expectSameTags(const tags& got, const tags& want) {
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.artist, want.artist);
  EXPECT_EQ(got.album, want.album);
  EXPECT_EQ(got.comment, want.comment);
  EXPECT_EQ(got.track, want.track);
  // The cover is compared by presence, and by its bytes only when both sides have one; its MIME
  // type is not compared.
  EXPECT_EQ(got.cover.has_value(), want.cover.has_value());
  if (got.cover && want.cover) {
    EXPECT_EQ(got.cover->bytes, want.cover->bytes);
  }
}

// Checks that a streamed opening agrees with a whole reading: the same message, or the same rate,
// tags and samples, the streamed ones read back in stretches of awkward sizes and places (past
// the end included), which must come out as silence.
void expectStreamAgrees(const result<decoded>& whole, const result<decoded>& streamed) {
  // When the whole reading fails, the streamed one must fail with the very same message, and
  // nothing else is checked.
  if (!whole) {
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(streamed.error().message, whole.error().message);
    return;
  }
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  EXPECT_EQ(streamed->rateHz, whole->rateHz);
  expectSameTags(streamed->meta, whole->meta);
  // A streamed result without a source holds its samples in x, as the 64-bit float files do, so
  // they are compared directly.
  if (!streamed->stream) {
    EXPECT_EQ(streamed->x.ch, whole->x.ch);
    return;
  }
  // With a source, x holds no samples: they are all reached through the source.
  EXPECT_TRUE(streamed->x.ch[0].empty());
  const frameSource& source = *streamed->stream;
  const std::size_t frames = whole->x.frames();
  ASSERT_EQ(source.frames(), frames);
  const auto copy = heldCopy(source);
  ASSERT_TRUE(copy.has_value()) << copy.error().message;
  EXPECT_EQ(copy->ch, whole->x.ch);
  // Seeding with the frame count repeats each file's draws from run to run. begin reaches up to
  // frames + 2, so some reads start past the end, and counts up to 70000 span more than two of the
  // reader's 32768-frame calls.
  std::mt19937_64 draw(frames);
  for (int k = 0; k < 20; ++k) {
    const std::size_t begin = draw() % (frames + 3);
    const std::size_t count = 1 + draw() % 70000;
    // Prefilled with 7, so that a slot the read leaves unwritten cannot pass as silence.
    std::vector<float> left(count, 7.0f), right(count, 7.0f);
    source.read(begin, count, left.data(), right.data());
    for (std::size_t i = 0; i < count; ++i) {
      const bool inside = begin + i < frames;
      ASSERT_EQ(left[i], inside ? whole->x.ch[0][begin + i] : 0.0f) << begin << "+" << i;
      ASSERT_EQ(right[i], inside ? whole->x.ch[1][begin + i] : 0.0f) << begin << "+" << i;
    }
  }
  // An empty failure text means no read met trouble, including the reads past the end.
  EXPECT_EQ(source.failure(), "");
}

// Opens the file at path from disk and from its bytes in memory, each both ways (whole and
// streamed), and checks that they agree.
void expectSameAsWholeRead(const std::filesystem::path& path) {
  expectStreamAgrees(read(path.string()), streamWAV(path.string()));
  std::ifstream in(path, std::ios::binary);
  const byteBuffer file{std::istreambuf_iterator<char>(in), {}};
  result<decoded> whole = decode(file, ".wav");
  // decode gives no tags, so readTags fills them in, letting the whole side carry the tags a
  // streamed opening reads.
  if (whole) whole->meta = readTags(file, ".wav");
  // byteBuffer(file) hands streamWAV its own copy, while file stays for the whole reading above.
  expectStreamAgrees(whole, streamWAV(byteBuffer(file)));
}

// Interleaved 32-bit float samples as WAV data bytes.
bytes floatData(std::size_t frames, unsigned channels) {
  bytes data;
  // frames × channels values, interleaved; sin × 0.9 keeps each within ±0.9.
  for (std::size_t j = 0; j < frames * channels; ++j) {
    const float v = static_cast<float>(std::sin(0.001 * static_cast<double>(j))) * 0.9f;
    // The float's bit pattern, stored as 4 little-endian bytes.
    putLE(data, std::bit_cast<std::uint32_t>(v), 4);
  }
  return data;
}

// Interleaved 64-bit float samples as WAV data bytes.
bytes doubleData(std::size_t frames, unsigned channels) {
  bytes data;
  for (std::size_t j = 0; j < frames * channels; ++j)
    putLE(data, std::bit_cast<std::uint64_t>(0.5 * std::cos(0.01 * static_cast<double>(j))), 8);
  return data;
}

// A "LIST" INFO chunk naming the title.
bytes infoList(const char* title) {
  bytes body;
  putText(body, "INFO");
  bytes name;
  putText(name, title);
  // The NUL ends the text: "Titre" takes 6 bytes.
  name.push_back(0);
  const bytes inam = chunk("INAM", name);
  body.insert(body.end(), inam.begin(), inam.end());
  return chunk("LIST", body);
}

struct madeCase {
  const char* name;
  bytes file;
};

std::vector<madeCase> madeCases() {
  std::vector<madeCase> cases;
  // Integer depths, frame counts around the reader's 32768-frame system calls, and layouts
  // whose samples do not start at byte 44.
  for (unsigned bits : {8u, 16u, 24u, 32u}) {
    for (std::size_t frames : {std::size_t{1}, std::size_t{32769}, std::size_t{70001}}) {
      // Seeding with bits + frames gives each case its own signal. 32769 is one frame past a
      // 32768-frame call, and 70001 crosses two.
      cases.push_back({"pcm", pcmWAV(testSignal(frames, 2, bits, bits + frames), 2, 44100, bits)});
    }
  }
  cases.push_back({"mono 24-bit", pcmWAV(testSignal(5001, 1, 24, 3), 1, 48000, 24)});
  cases.push_back({"three channels", pcmWAV(testSignal(4099, 3, 16, 4), 3, 22050, 16)});
  cases.push_back({"float", riff({chunk("fmt ", fmtBody(3, 2, 44100, 32)),
                                  chunk("data", floatData(40000, 2))})});
  cases.push_back({"extensible float", riff({chunk("fmt ", extensibleBody(3, 2, 96000, 32)),
                                             chunk("data", floatData(777, 2))})});
  cases.push_back({"64-bit float, read whole", riff({chunk("fmt ", fmtBody(3, 2, 44100, 64)),
                                                     chunk("data", doubleData(3000, 2))})});
  bytes odd = pcmWAV(testSignal(1001, 2, 16, 5), 2, 44100, 16);
  // Drops the 44-byte canonical header, keeping only the sample bytes to rebuild the file with
  // other chunks around them.
  bytes data(odd.begin() + 44, odd.end());
  cases.push_back({"odd chunk before, tags after",
                   riff({chunk("junk", bytes(5, 1)), chunk("fmt ", fmtBody(1, 2, 44100, 16)),
                         chunk("data", data), infoList("Titre")})});
  // 6004 bytes are 1000 whole 6-byte frames of 24-bit stereo plus 4 bytes over, against the 30000
  // given as the chunk's size.
  cases.push_back({"data cut short", riff({chunk("fmt ", fmtBody(1, 2, 44100, 24)),
                                           chunk("data", bytes(6 * 1000 + 4, 9), 6 * 5000)})});
  // 4001 bytes of mono 8-bit is an odd size, so a pad byte sits between the samples and the LIST
  // chunk.
  cases.push_back({"data chunk of odd size with its pad byte, then tags",
                   riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", bytes(4001, 200)),
                         infoList("Impair")})});
  // 5 bytes are less than one 6-byte frame.
  cases.push_back({"no whole frame",
                   riff({chunk("fmt ", fmtBody(1, 2, 44100, 24)), chunk("data", bytes(5, 1))})});
  cases.push_back({"no data", riff({chunk("fmt ", fmtBody(1, 2, 44100, 16))})});
  cases.push_back({"not RIFF", bytes(100, 'x')});
  return cases;
}

TEST(streamWAV, readsMadeFilesAsTheWholeReaderDoes) {
  tempDir dir;
  for (const madeCase& c : madeCases()) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.file.size());
    const auto path = dir / "piste.wav";
    writeFile(path, c.file);
    expectSameAsWholeRead(path);
  }
}

TEST(streamWAV, readsTheConformanceFilesAsTheWholeReaderDoes) {
  const auto root = testdata("wav");
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no WAV files at " << root;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().string());
    expectSameAsWholeRead(entry.path());
    ++files;
  }
  // A floor of 150 keeps an emptied or misplaced directory from passing with few files checked.
  EXPECT_GE(files, 150);
}

TEST(streamWAV, streamsIntegerAndFloatFilesButNotDoubles) {
  tempDir dir;
  const auto path = dir / "piste.wav";
  const bytes integers = pcmWAV(testSignal(100, 2, 16, 1), 2, 44100, 16);
  writeFile(path, integers);
  EXPECT_TRUE(streamWAV(path.string())->stream);
  EXPECT_TRUE(streamWAV(byteBuffer(integers.begin(), integers.end()))->stream);
  const bytes doubleFile =
      riff({chunk("fmt ", fmtBody(3, 2, 44100, 64)), chunk("data", doubleData(9, 2))});
  writeFile(path, doubleFile);
  for (const auto& doubles :
       {streamWAV(path.string()), streamWAV(byteBuffer(doubleFile.begin(), doubleFile.end()))}) {
    // 64-bit float files fall back to a whole reading: no source, and all 9 frames in x.
    EXPECT_FALSE(doubles->stream);
    EXPECT_EQ(doubles->x.frames(), 9u);
  }
}

TEST(streamWAV, aFileCutShortUnderTheReaderGivesSilenceAndSaysSo) {
  tempDir dir;
  const auto path = dir / "piste.wav";
  constexpr std::size_t frames = 50000, kept = 20001;
  writeFile(path, pcmWAV(testSignal(frames, 2, 24, 8), 2, 44100, 24));
  const auto whole = read(path.string());
  const auto streamed = streamWAV(path.string());
  ASSERT_TRUE(streamed && streamed->stream);
  // Cut inside a frame: the frame cut in two is lost too.
  std::filesystem::resize_file(path, 44 + kept * 6 + 4);
  const frameSource& source = *streamed->stream;
  // Opening alone reports nothing, since the cut has not been read yet.
  EXPECT_EQ(source.failure(), "");
  std::vector<float> left(frames, 7.0f), right(frames, 7.0f);
  source.read(0, frames, left.data(), right.data());
  for (std::size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(left[i], i < kept ? whole->x.ch[0][i] : 0.0f) << i;
    ASSERT_EQ(right[i], i < kept ? whole->x.ch[1][i] : 0.0f) << i;
  }
  // The failure names the path, and heldCopy returns that same text as its error.
  EXPECT_EQ(source.failure(), path.string() + ": fichier modifié pendant la lecture");
  EXPECT_EQ(heldCopy(source).error().message, source.failure());
}

TEST(openTrack, streamsWAVAndReadsTheOtherFormatsWhole) {
  tempDir dir;
  // Even with an upper-case extension, openTrack streams the file.
  const auto wav = dir / "piste.WAV";
  writeFile(wav, pcmWAV(testSignal(100, 2, 16, 1), 2, 44100, 16));
  EXPECT_TRUE(openTrack(wav.string())->stream);
  const auto flac = testdata("flac");
  if (!std::filesystem::exists(flac)) GTEST_SKIP() << "no FLAC files at " << flac;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(flac)) {
    if (entry.path().extension() != ".flac") continue;
    const auto track = openTrack(entry.path().string());
    // Files openTrack cannot read are passed over; the first readable one is checked, and then the
    // test ends.
    if (!track) continue;
    EXPECT_FALSE(track->stream);
    EXPECT_GT(track->x.frames(), 0u);
    return;
  }
}

TEST(streamWAV, aMissingFileGivesTheReadersMessage) {
  tempDir dir;
  const auto path = dir / "absent.wav";
  // Both readers must fail on the absent path with the same message.
  EXPECT_EQ(streamWAV(path.string()).error().message, read(path.string()).error().message);
}

}  // namespace

}  // namespace valix
