#include "pipeline/windowRender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "analysis/loudness.h"
#include "analysis/reference.h"
#include "audio/readTags.h"
#include "audio/sourceRate.h"
#include "tests/audio/test_decodeFixtures.h"
#include "tests/loudnessTools.h"

namespace valix {

// Limits at their exact edges: both ends of the source rates, 130 minutes at any requested
// rate, 65 minutes when 96 kHz is asked (whatever the source rate).
TEST(windowRender, sourceRateAndLengthLimits) {
  EXPECT_FALSE(checkSourceRate(7999).has_value());
  EXPECT_TRUE(checkSourceRate(8000).has_value());
  EXPECT_TRUE(checkSourceRate(192000).has_value());
  EXPECT_FALSE(checkSourceRate(192001).has_value());

  const std::string tooLong = "fichier trop long : 130.1 minutes (130 maximum)";
  const std::string tooLongAt96 = "fichier trop long pour du 96 kHz : choisissez 48 kHz";
  struct row {
    std::size_t frames;
    int sourceHz;
    long long requestedHz;
    std::string message;  // empty: accepted
  } rows[] = {
      {130 * 60 * 8000, 8000, 0, ""},
      {130 * 60 * 8000, 8000, 48000, ""},
      {130 * 60 * 8000 + 1, 8000, 0, "fichier trop long : 130.0 minutes (130 maximum)"},
      {(130 * 60 + 6) * 8000, 8000, 44100, tooLong},
      {(130 * 60 + 6) * 8000, 8000, 96000, tooLong},
      {65 * 60 * 8000, 8000, 96000, ""},
      {65 * 60 * 8000 + 1, 8000, 96000, tooLongAt96},
      {65 * 60 * 8000 + 1, 8000, 0, ""},
      {65 * 60 * 8000 + 1, 8000, 44100, ""},
      {65 * 60 * 8000 + 1, 8000, 48000, ""},
      {130 * 60 * 96000ull, 96000, 0, ""},
      {65 * 60 * 96000ull + 1, 96000, 96000, tooLongAt96},
  };
  for (const row& r : rows) {
    status s = checkRenderLength(r.frames, r.sourceHz, r.requestedHz);
    EXPECT_EQ(s ? std::string() : s.error().message, r.message)
        << r.frames << " frames at " << r.sourceHz << " Hz, " << r.requestedHz << " Hz asked";
  }
}

// A window render carries the upload's tags and its loudness to the result; with a target the
// final mix reaches it and the level tags join the tags. The FLAC and WAV results hold them; a
// WAV bound for the page's MP3 export holds none, the page taking every byte after the header
// for samples.
TEST(windowRender, tagsAndLevelReachTheResult) {
  constexpr int rateHz = 44100;
  renderRequest request;
  request.settings = defaultOpts();
  request.settings.room = 0.3;
  request.mode = "3d";
  request.bits = 16;
  request.targetLufs = -18;
  const tags sample = tagFixtures::sampleTags();
  auto track = renderTrack(request, decoded{rateHz, pinkNoise(3 * rateHz, -20, 8), sample});
  ASSERT_TRUE(track) << track.error().message;
  const auto measured = measureLoudness(rateHz, track->out);
  ASSERT_TRUE(measured);
  EXPECT_NEAR(measured->integratedLufs, -18, 0.01);
  EXPECT_NEAR(track->level.measured.integratedLufs, -18, 0.01);
  EXPECT_EQ(track->meta.title, sample.title);
  ASSERT_TRUE(track->meta.gain);
  EXPECT_NEAR(track->meta.gain->trackGainDb, 0, 0.01);

  const fixtures::tempDir dir;
  const struct {
    bool flac;
    bool mp3;
    const char* name;
    bool tagged;
  } cases[] = {
      {true, false, "r.flac", true}, {false, false, "r.wav", true}, {false, true, "m.wav", false}};
  for (const auto& c : cases) {
    request.flac = c.flac;
    request.mp3 = c.mp3;
    const auto path = dir / c.name;
    ASSERT_TRUE(writeRendered(request, *track, path.string()));
    const fixtures::bytes file = fixtures::readFile(path);
    const tags got = readTags(file, path.extension().string());
    EXPECT_EQ(got.title, c.tagged ? sample.title : "") << c.name;
    EXPECT_EQ(got.cover.has_value(), c.tagged) << c.name;
    if (!c.flac && !c.tagged) {
      EXPECT_EQ(file.size(), 44 + 4 * track->out.frames());
    }
  }
}

// The checks run beside the write: a write that fails still gives its message once they end,
// and keeps none of their answers; a write that succeeds keeps all of them, in order.
TEST(windowRender, checksBesideTheWrite) {
  constexpr int rateHz = 44100;
  renderRequest request;
  request.settings = defaultOpts();
  request.mode = "3d";
  request.loudness = true;
  request.binaural = addedTone{200, 8, 0.05};
  request.background = addedTone{120, 0, 0.04};
  auto track = renderTrack(request, decoded{rateHz, pinkNoise(4 * rateHz, -30, 3), {}});
  ASSERT_TRUE(track) << track.error().message;
  ASSERT_EQ(track->tones.size(), 3u);

  const fixtures::tempDir dir;
  const struct {
    bool flac;
    int mp3Kbps;
    const char* name;
  } formats[] = {{false, 0, "r.wav"}, {true, 0, "r.flac"}, {false, 128, "r.mp3"}};
  for (const auto& f : formats) {
    request.flac = f.flac;
    request.mp3Kbps = f.mp3Kbps;
    const std::string missing = (dir / "absent" / f.name).string();
    const auto failed = writeRendered(request, *track, missing);
    ASSERT_FALSE(failed) << f.name;
    EXPECT_EQ(failed.error().message.rfind(missing + ": ", 0), 0u) << failed.error().message;
    EXPECT_TRUE(track->check.Tones.empty()) << f.name;
  }

  request.flac = false;
  request.mp3Kbps = 0;
  const auto bytes = writeRendered(request, *track, (dir / "r.wav").string());
  ASSERT_TRUE(bytes) << bytes.error().message;
  // 16 bytes per twentieth of a second, the last one maybe shorter.
  constexpr std::size_t hop = rateHz / 20;
  EXPECT_EQ(bytes->size(), 16 * ((track->out.frames() + hop - 1) / hop));
  ASSERT_EQ(track->check.Tones.size(), track->tones.size());
  for (std::size_t k = 0; k < track->tones.size(); ++k) {
    const auto& t = track->check.Tones[k];
    EXPECT_EQ(t.Name, track->tones[k].name);
    EXPECT_NEAR(t.Measured, track->tones[k].hz, 0.5) << t.Name;
  }
}

// Without added tones or a target, the result is final as rendered: its loudness and its A,
// both measured beside the write, are the finished result's; a write that fails keeps neither.
// With an added tone the A is the one before it, measured with the render.
TEST(windowRender, pitchOfTheFinishedResult) {
  constexpr int rateHz = 44100;
  renderRequest request;
  request.settings = defaultOpts();
  request.mode = "8d";
  request.loudness = true;
  stereo input = pinkNoise(4 * rateHz, -30, 5);
  for (std::size_t i = 0; i < input.frames(); ++i)
    for (auto& c : input.ch)
      c[i] += 0.3f * static_cast<float>(
                         std::sin(2 * std::numbers::pi * 441.0 * static_cast<double>(i) / rateHz));
  auto track = renderTrack(request, decoded{rateHz, input, {}});
  ASSERT_TRUE(track) << track.error().message;
  const auto measured = measureLoudness(rateHz, track->out);
  ASSERT_TRUE(measured);
  ASSERT_TRUE(std::isfinite(measured->integratedLufs));

  const refResult pitch = reference(rateHz, track->out);
  ASSERT_GT(levelScore(pitch.Level), 0);
  ASSERT_NE(pitch.La, report{}.La);
  const fixtures::tempDir dir;
  ASSERT_FALSE(writeRendered(request, *track, (dir / "absent" / "r.wav").string()));
  EXPECT_EQ(track->check.La, report{}.La);
  EXPECT_EQ(track->check.LaConf, report{}.LaConf);
  EXPECT_FALSE(std::isfinite(track->level.measured.integratedLufs));
  ASSERT_TRUE(writeRendered(request, *track, (dir / "r.wav").string()));
  EXPECT_EQ(track->check.La, pitch.La);
  EXPECT_EQ(track->check.LaConf, levelScore(pitch.Level));
  EXPECT_EQ(track->level.measured.integratedLufs, measured->integratedLufs);
  EXPECT_EQ(track->level.measured.truePeakDbtp, measured->truePeakDbtp);

  // A background tone mixed in after the render: the A is the render's, already there before
  // the write, and not the mix's.
  request.background = addedTone{1000, 0, 0.3};
  auto toned = renderTrack(request, decoded{rateHz, input, {}});
  ASSERT_TRUE(toned) << toned.error().message;
  EXPECT_EQ(toned->check.La, pitch.La);
  EXPECT_EQ(toned->check.LaConf, levelScore(pitch.Level));
  EXPECT_NE(reference(rateHz, toned->out).La, pitch.La);
  ASSERT_TRUE(writeRendered(request, *toned, (dir / "t.wav").string()));
  EXPECT_EQ(toned->check.La, pitch.La);
}

}  // namespace valix
