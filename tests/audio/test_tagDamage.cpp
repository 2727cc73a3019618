#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "audio/decode.h"
#include "audio/read.h"
#include "audio/readTags.h"
#include "audio/writeFLAC.h"
#include "audio/writeWAV.h"
#include "test_decodeFixtures.h"
#include "tests/noise.h"
#include "tests/tagFixtures.h"

namespace valix {

using namespace fixtures;
using namespace tagFixtures;

namespace {

// ID3v2.4 sizes: 28 bits, 7 to a byte.
void putSyncsafe(bytes& out, std::size_t value) {
  for (int shift = 21; shift >= 0; shift -= 7)
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
}

// One ID3v2.4 frame; declaredBytes replaces the body's true size when given.
bytes frame(const char* id, const bytes& body, std::optional<std::size_t> declaredBytes = {}) {
  bytes out;
  putText(out, id);
  putSyncsafe(out, declaredBytes.value_or(body.size()));
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bytes textFrame(const char* id, const std::string& text) {
  bytes body{3};  // UTF-8
  body.insert(body.end(), text.begin(), text.end());
  return frame(id, body);
}

bytes pictureFrame(const bytes& picture) {
  bytes body{3};
  putText(body, "image/png");
  body.push_back(0);
  body.push_back(3);  // front cover
  body.push_back(0);  // empty description
  body.insert(body.end(), picture.begin(), picture.end());
  return frame("APIC", body);
}

// An ID3v2.4 tag of the frames; declaredBytes replaces their true size when given.
bytes id3(const std::vector<bytes>& frames, std::optional<std::size_t> declaredBytes = {}) {
  bytes body;
  for (const bytes& f : frames) body.insert(body.end(), f.begin(), f.end());
  bytes out;
  putText(out, "ID3");
  out.insert(out.end(), {4, 0, 0});
  putSyncsafe(out, declaredBytes.value_or(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Half a second of seeded noise.
stereo quietNoise(std::size_t frames = 22050) { return noiseStereo(frames, 11, 0.3); }

struct damageCase {
  const char* name;
  std::function<bytes()> tag;  // put in front of an MP3 stream
  std::string title;           // what is left of the title
  std::string artist;
};

}  // namespace

// Damaged or oversized ID3v2 tags in front of an MP3 stream: the track decodes as without the
// tag, the damaged part is left out and the rest is kept.
TEST(tagDamage, damagedTagsAreSkippedAndTheTrackDecodes) {
  if (!haveTool("lame")) GTEST_SKIP() << "lame is not installed";
  const tempDir dir;
  ASSERT_TRUE(writeWAVFile((dir / "in.wav").string(), 44100, 16, quietNoise()));
  ASSERT_EQ(run("lame --quiet -b 128 " + quoted(dir / "in.wav") + " " + quoted(dir / "in.mp3")), 0);
  const bytes stream = readFile(dir / "in.mp3");
  const auto untagged = decode(stream, ".mp3");
  ASSERT_TRUE(untagged);

  const damageCase cases[] = {
      {"frame longer than its tag",
       [] {
         return id3({textFrame("TIT2", "Titre"),
                     frame("TPE1", {3, 'A', 'r', 't', 'i', 's', 't', 'e'}, 0x0FFFFFF0)});
       },
       "Titre", ""},
      {"100 MB picture",
       [] {
         return id3({textFrame("TIT2", "Titre"), pictureFrame(pngLike(100 << 20))});
       },
       "Titre", ""},
      {"picture of unknown format",
       [] {
         bytes gif;
         putText(gif, "GIF89a");
         gif.resize(500, 0x55);
         return id3({pictureFrame(gif), textFrame("TPE1", "Artiste")});
       },
       "", "Artiste"},
  };
  for (const damageCase& c : cases) {
    bytes file = c.tag();
    file.insert(file.end(), stream.begin(), stream.end());
    const auto track = decode(file, ".mp3");
    ASSERT_TRUE(track) << c.name << ": " << track.error().message;
    EXPECT_EQ(track->x.frames(), untagged->x.frames()) << c.name;
    const tags got = readTags(file, ".mp3");
    EXPECT_EQ(got.title, c.title) << c.name;
    EXPECT_EQ(got.artist, c.artist) << c.name;
    EXPECT_FALSE(got.cover) << c.name;
  }
}

// Tags far larger than the audio (a 4 MB cover on ten frames) neither stop the track nor lose
// anything, in either result format.
TEST(tagDamage, tagsLargerThanTheAudioAreKeptWhole) {
  const tempDir dir;
  const stereo x = quietNoise(10);
  tags t = sampleTags();
  t.cover = coverPicture{"image/png", pngLike(4 << 20)};
  for (const char* name : {"big.wav", "big.flac"}) {
    const auto path = dir / name;
    const bool flac = path.extension() == ".flac";
    ASSERT_TRUE(flac ? writeFLACFile(path.string(), 44100, 16, x, t)
                     : writeWAVFile(path.string(), 44100, 16, x, t));
    const auto track = read(path.string());
    ASSERT_TRUE(track) << name << ": " << track.error().message;
    EXPECT_EQ(track->x.frames(), 10u) << name;
    EXPECT_EQ(track->meta.title, t.title) << name;
    ASSERT_TRUE(track->meta.cover) << name;
    EXPECT_TRUE(track->meta.cover->bytes == t.cover->bytes) << name;
  }
}

// A cover above the size limit is dropped and the rest kept, on reading and so on writing.
TEST(tagDamage, coverAboveTheLimitIsDropped) {
  const tempDir dir;
  const auto path = dir / "in.flac";
  ASSERT_TRUE(writeFLACFile(path.string(), 44100, 16, quietNoise(100)));
  tags t = sampleTags();
  t.cover = coverPicture{"image/png", pngLike(maxPictureBytes + 1)};
  ASSERT_TRUE(tagFile(path, t));
  const tags got = readTags(readFile(path), ".flac");
  EXPECT_EQ(got.title, t.title);
  EXPECT_FALSE(got.cover);
}

// Tagged, damaged and unusual files of other projects' test suites: the tags that can be read
// are, whatever the state of the rest; every file of the folders goes through without a fault.
TEST(tagDamage, otherSuitesFiles) {
  const auto root = testdata("");
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no test data at " << root;
  const struct {
    const char* file;
    const char* title;
    const char* artist;
    int track;
    bool cover;
  } cases[] = {
      // RIFF INFO with the track number in IPRT.
      {"wav/music-metadata/riff-iprt-tag.wav", "Sinner's Prayer", "Beth Hart & Joe Bonamassa", 1},
      // Two INFO lists and two ID3 chunks: the first of each.
      {"wav/taglib/duplicate_tags.wav", "Title1", "Artist1", 0},
      // Vorbis comments and a JPEG front cover.
      {"flac/taglib/silence-44-s.flac", "Silence", "piman", 2, true},
      // A Vorbis comment block announcing ten comments and holding one: nothing is taken.
      {"flac/faulty/10 - invalid vorbis comment metadata block.flac", "", "", 0},
      // Garbage between the ID3v2 tag and the audio.
      {"mp3/taglib/garbage.mp3", "Title A", "Artist A", 0},
      // Frames whose sizes would make a reader allocate gigabytes.
      {"mp3/taglib/excessive_alloc.mp3", "Bush", "Rihanna", 10},
      // A thousand Vorbis comment blocks: the first is read.
      {"flac/subset/54 - 1000x repeating VORBISCOMMENT.flac", "54 - 1000x repeating VORBISCOMMENT",
       "None", 54},
      // Front covers in four image formats: JPEG and PNG are carried, GIF and AVIF left out.
      {"flac/subset/56 - JPG PICTURE.flac", "", "", 0, true},
      {"flac/subset/57 - PNG PICTURE.flac", "", "", 0, true},
      {"flac/subset/58 - GIF PICTURE.flac", "", "", 0, false},
      {"flac/subset/59 - AVIF PICTURE.flac", "", "", 0, false},
  };
  for (const auto& c : cases) {
    const auto path = root / c.file;
    const tags got = readTags(readFile(path), path.extension().string());
    EXPECT_EQ(got.title, c.title) << c.file;
    EXPECT_EQ(got.artist, c.artist) << c.file;
    EXPECT_EQ(got.track, c.track) << c.file;
    EXPECT_EQ(got.cover.has_value(), c.cover) << c.file;
  }
  int files = 0;
  for (const char* folder :
       {"mp3/taglib", "wav/taglib", "wav/music-metadata", "flac/taglib", "flac/faulty"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      const tags got = readTags(readFile(entry.path()), entry.path().extension().string());
      EXPECT_LE(got.title.size(), maxTagTextBytes) << entry.path();
      ++files;
    }
  }
  EXPECT_GT(files, 40);
}

}  // namespace valix
