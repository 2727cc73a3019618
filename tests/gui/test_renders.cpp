#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "analysis/activity.h"
#include "analysis/beats.h"
#include "analysis/findTone.h"
#include "analysis/fit.h"
#include "analysis/json.h"
#include "analysis/loudness.h"
#include "analysis/reference.h"
#include "analysis/toneControls.h"
#include "analysis/toneReport.h"
#include "audio/decode.h"
#include "audio/writeWAV.h"
#include "dsp/resample.h"
#include "pipeline/loudnessLine.h"
#include "pipeline/render.h"
#include "renderFixtures.h"
#include "serverTest.h"
#include "spatial/opts.h"
#include "tests/loudnessTools.h"

namespace valix {

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Bits per sample as the result file's header states them.
int headerBits(const std::string& file) {
  if (file.starts_with("fLaC")) {
    // STREAMINFO: 20 bits of rate, 3 of channels - 1, 5 of bits - 1, from byte 18 on.
    auto b20 = static_cast<std::uint8_t>(file[20]);
    auto b21 = static_cast<std::uint8_t>(file[21]);
    return (((b20 & 1) << 4) | (b21 >> 4)) + 1;
  }
  return static_cast<std::uint8_t>(file[34]) | (static_cast<std::uint8_t>(file[35]) << 8);
}

// The settings of renderQuery() as the handler puts them into opts: the console's defaults
// but for the room, which the page sends as a share where the console has "the mode's own".
opts queryOpts() {
  opts o = defaultOpts();
  o.room = 0.3;
  return o;
}

class renders : public serverTest {
 protected:
  // Posts, expects 200, and gives the parsed answer.
  json renderOK(const queryChanges& changes, const std::string& body) {
    auto r = postRender(server, *client, changes, body);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    lastAnswer = r->body;
    return json::parse(r->body, nullptr, false);
  }

  std::set<std::string> folderNames() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(server.folder())) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

  std::string lastAnswer;
};

}  // namespace

TEST_F(renders, everyModeAndFormatWithBeatsAndTone) {
  struct row {
    std::string mode;
    bool flac;
    int bits;
  } rows[] = {{"3d", false, 24}, {"3d", true, 16}, {"8d", false, 16}, {"8d", true, 24}};
  // Eight seconds: the tones fade in and out over 2 s, and the centred window of findTone
  // (131072 samples, about 3 s) then sees them at full level.
  std::string track = toneTrack(44100, 8);
  for (const row& r : rows) {
    SCOPED_TRACE(r.mode + (r.flac ? " flac " : " wav ") + std::to_string(r.bits));
    json answer = renderOK({{"mode", r.mode},
                            {"flac", r.flac ? "1" : "0"},
                            {"bits", std::to_string(r.bits)},
                            {"bin", "1"},
                            {"porteuse", "200"},
                            {"battement", "7.5"},
                            {"niveau", "0.05"},
                            {"ton", "1"},
                            {"tonf", "150"},
                            {"tonn", "0.05"}},
                           track);
    ASSERT_TRUE(answer.is_object()) << lastAnswer;
    std::vector<std::string> keys;
    for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"rate", "source", "check", "sonie"}));
    EXPECT_EQ(answer["rate"], 44100);
    EXPECT_EQ(answer["source"], 44100);
    // The track is a 440 Hz sine, which the result keeps as its A.
    EXPECT_NEAR(answer["check"]["la"].get<double>(), 440, 2);
    EXPECT_GT(answer["check"]["laConf"].get<double>(), 0);
    const json& tones = answer["check"]["tones"];
    ASSERT_EQ(tones.size(), 3u);
    const char* names[] = {"Binaural, oreille gauche", "Binaural, oreille droite",
                           "Fréquence de fond"};
    double expected[] = {200, 207.5, 150};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(tones[i]["name"], names[i]);
      EXPECT_EQ(tones[i]["expected"].get<double>(), expected[i]);
      // A lone sine is located to a small fraction of the 0.34 Hz bin by the parabola.
      EXPECT_NEAR(tones[i]["measured"].get<double>(), expected[i], 0.1);
      // Amplitude 0.05 is -26 dB; the peak ceiling may lower it by about 1 dB and the
      // window's scalloping by up to 1.4 dB more.
      EXPECT_NEAR(tones[i]["db"].get<double>(), -27, 2);
    }

    auto result = client->Get(server.prefix + "result");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Content-Type"), r.flac ? "audio/flac" : "audio/wav");
    EXPECT_EQ(headerBits(result->body), r.bits);
    auto decoded = decode(bytesOf(result->body), r.flac ? ".flac" : ".wav");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rateHz, 44100);
    EXPECT_GE(decoded->x.frames(), 8u * 44100);
    auto activity = client->Get(server.prefix + "activite");
    ASSERT_TRUE(activity);
    std::size_t hop = 44100 / 20;
    EXPECT_EQ(activity->body.size(), 16 * ((decoded->x.frames() + hop - 1) / hop));
  }
}

TEST_F(renders, flacThenWavReplacesTheFile) {
  std::string track = toneTrack(8000, 2);
  json answer = renderOK({{"flac", "1"}}, track);
  EXPECT_TRUE(answer["check"]["tones"].is_null()) << lastAnswer;  // no tone was added
  EXPECT_EQ(folderNames(), std::set<std::string>{"resultat.flac"});
  renderOK({}, track);
  EXPECT_EQ(folderNames(), std::set<std::string>{"resultat.wav"});
  auto result = client->Get(server.prefix + "result");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->get_header_value("Content-Type"), "audio/wav");
  EXPECT_EQ(headerBits(result->body), 24);
  // A second WAV render overwrites the same file.
  renderOK({{"bits", "16"}}, track);
  EXPECT_EQ(folderNames(), std::set<std::string>{"resultat.wav"});
  EXPECT_EQ(headerBits(fileBytes(server.folder() / "resultat.wav")), 16);
}

TEST_F(renders, settingsThatChangeNothing) {
  std::string track = toneTrack(16000, 2);
  auto resultFile = [&] { return fileBytes(server.folder() / "resultat.wav"); };
  renderOK({}, track);
  std::string plain = resultFile();
  struct row {
    queryChanges changes;
    bool same;
  } rows[] = {
      {{{"hrtf", "false"}}, true},  // only "0" turns HRTF off
      {{{"hrtf", "1"}}, true},     {{{"eqa", "5"}}, true},  // treble without bass gain is not read
      {{{"mp3", "true"}}, true},  // flags are on only for "1"
      {{{"ratio", "1"}}, true},    {{{"hrtf", "0"}}, false}, {{{"eqg", "0"}, {"eqa", "5"}}, false},
  };
  for (const row& r : rows) {
    renderOK(r.changes, track);
    EXPECT_EQ(resultFile() == plain, r.same) << r.changes.front().first;
  }
}

TEST_F(renders, outputRate) {
  struct row {
    int sourceHz;
    queryChanges changes;
    int rateHz;
  } rows[] = {
      {22050, {{"rate", "abc"}}, 22050},  // unreadable: keep the source rate
      {22050, {{"rate", "0"}, {"mp3", "1"}}, 44100},  // MP3 needs 44.1 or 48 kHz
      {48000, {{"mp3", "1"}}, 48000},
      {16000, {{"rate", "96000"}, {"mp3", "1"}}, 48000},
      {16000, {{"rate", "44100"}}, 44100},
      {44100, {{"rate", "48000"}}, 48000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.sourceHz);
    json answer = renderOK(r.changes, toneTrack(r.sourceHz, 1));
    EXPECT_EQ(answer["rate"], r.rateHz);
    EXPECT_EQ(answer["source"], r.sourceHz);
    auto decoded = decode(bytesOf(fileBytes(server.folder() / "resultat.wav")), ".wav");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rateHz, r.rateHz);
  }
}

TEST_F(renders, tuningShiftBounds) {
  std::string track = toneTrack(8000, 2);
  for (const char* ratio : {"0.8", "1.25", "1.0000001"}) {
    json answer = renderOK({{"ratio", ratio}}, track);
    EXPECT_EQ(answer["rate"], 8000) << ratio;
  }
}

// The server's answer and file equal the steps run here one after the other: tuning shift,
// rate conversion, length fitting, 8D render, bass and treble, pitch measure, beats and tone,
// 16-bit WAV, tone measures.
TEST_F(renders, matchesTheStepsInOrder) {
  std::string upload = toneTrack(22050, 3);
  json answer = renderOK({{"mode", "8d"},
                          {"ratio", "1.05"},
                          {"rate", "44100"},
                          {"duree", "30"},
                          {"eqg", "3"},
                          {"eqa", "-2"},
                          {"bin", "1"},
                          {"porteuse", "220"},
                          {"battement", "6"},
                          {"niveau", "0.04"},
                          {"ton", "1"},
                          {"tonf", "120"},
                          {"tonn", "0.03"},
                          {"bits", "16"}},
                         upload);
  ASSERT_TRUE(answer.is_object());

  auto input = decode(bytesOf(upload), ".wav");
  ASSERT_TRUE(input.has_value());
  stereo track = input->x;
  for (auto& c : track.ch) c = narrowed(resample(widened(c), 1050000, 1000000));
  for (auto& c : track.ch) c = narrowed(resample(widened(c), 22050, 44100));
  const fittedTrack fitted(44100, 30, std::move(track));
  auto rendered = render(44100, "8d", fitted, queryOpts());
  ASSERT_TRUE(rendered.has_value());
  stereo out = *rendered;
  tone(44100, 3, -2, out);
  refResult pitch = reference(44100, out);
  addBeats(44100, 220, 6, 0.04, out);
  addBeats(44100, 120, 0, 0.03, out);
  auto local = std::filesystem::path(server.tempRoot) / "local.wav";
  ASSERT_TRUE(writeWAVFile(local.string(), 44100, 16, out).has_value());
  report check;
  check.La = pitch.La;
  check.LaConf = levelScore(pitch.Level);
  for (auto [name, ear, hz] :
       {std::tuple<const char*, int, double>{"Binaural, oreille gauche", 0, 220},
        {"Binaural, oreille droite", 1, 226},
        {"Fréquence de fond", 0, 120}}) {
    toneReading reading = findTone(out.ch[ear], 44100, hz);
    check.Tones.push_back({name, hz, reading.hz, reading.db});
  }
  // The loudness is the final mix's, beats and tone included, as written.
  auto loudness = measureLoudness(44100, out);
  ASSERT_TRUE(loudness);
  levelled level;
  level.measured = *loudness;
  EXPECT_EQ(lastAnswer, "{\"rate\":44100,\"source\":22050,\"check\":" + jsonText(toJSON(check)) +
                            ",\"sonie\":" + jsonText(loudnessJSON(level)) + "}");
  EXPECT_EQ(fileBytes(server.folder() / "resultat.wav"), fileBytes(local));
  auto activityBytes = client->Get(server.prefix + "activite");
  ASSERT_TRUE(activityBytes);
  auto expected = activity(44100, out);
  EXPECT_EQ(activityBytes->body, std::string(expected.begin(), expected.end()));
}

// A loudness target on the window road: a track whose peaks leave room reaches -14 LUFS, measured
// back on the written file by libebur128 within 0.1 LU; a track whose one click already sits at
// the 0.89 peak, with quiet noise under it, would need far more gain than the -1 dBTP ceiling
// allows: the gain stops there, and the answer's line says the loudness reached. Without a
// target the same track keeps its 0.89 peak, and the line gives its loudness only.
TEST_F(renders, loudnessTarget) {
  const std::string steady = toneTrack(44100, 12);
  const std::string clicked = wavFile(44100, 2, 16, 12 * 44100, [](std::size_t f, int c) {
    if (f == 6 * 44100) return 0.9;
    return 0.01 * std::sin(0.37 * static_cast<double>(f) + c) *
           std::sin(0.0011 * static_cast<double>(f));
  });
  struct row {
    const char* name;
    const std::string& track;
    const char* lufs;  // "": no target
    bool ceiling;
  } rows[] = {{"steady", steady, "-14", false},
              {"clicked", clicked, "-14", true},
              {"steady", steady, "", false}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.lufs);
    queryChanges changes = {{"mode", "3d"}};
    if (*r.lufs != '\0') changes.push_back({"lufs", r.lufs});
    json answer = renderOK(changes, r.track);
    ASSERT_TRUE(answer.is_object()) << lastAnswer;
    auto result = client->Get(server.prefix + "result");
    ASSERT_TRUE(result);
    auto decoded = decode(bytesOf(result->body), ".wav");
    ASSERT_TRUE(decoded.has_value());
    const loudness back = singlePass(44100, decoded->x);
    const json& sonie = answer["sonie"];
    const std::string line = sonie["texte"];
    // The answer gives the figures of the file as written, to its 24-bit rounding.
    EXPECT_NEAR(sonie["integree"].get<double>(), back.integratedLufs, 0.01);
    EXPECT_NEAR(sonie["crete"].get<double>(), back.truePeakDbtp, 0.02);
    EXPECT_NEAR(sonie["plage"].get<double>(), back.rangeLu, 0.05);
    if (*r.lufs == '\0') {
      double peak = 0;
      for (const auto& channel : decoded->x.ch)
        for (float v : channel) peak = std::max(peak, static_cast<double>(std::fabs(v)));
      EXPECT_NEAR(peak, 0.89, 1e-6);
      EXPECT_EQ(line.find("cible"), std::string::npos) << line;
    } else if (r.ceiling) {
      EXPECT_NEAR(back.truePeakDbtp, -1, 0.02);
      EXPECT_LT(back.integratedLufs, -14.5);
      EXPECT_TRUE(
          line.ends_with(" dBTP (cible \u221214,0 LUFS non atteinte : le gain s'arrête à une "
                         "crête vraie de \u22121,0 dBTP)."))
          << line;
    } else {
      EXPECT_NEAR(back.integratedLufs, -14, 0.1);
      EXPECT_LE(back.truePeakDbtp, -1 + 0.02);
      EXPECT_TRUE(line.starts_with("Sonie : \u221214,0 LUFS intégrés, plage ")) << line;
    }
  }
}

TEST_F(renders, excerpt) {
  // Every sample different, so that any other cut gives other bytes.
  auto makeTrack = [](int seconds) {
    return wavFile(8000, 2, 16, static_cast<std::size_t>(seconds) * 8000, [](std::size_t f, int c) {
      return 0.3 * std::sin(0.001 * static_cast<double>(f * f % 100003) + c);
    });
  };
  auto expectRenderOf = [&](const std::string& upload, std::size_t startFrame, std::size_t frames) {
    auto input = decode(bytesOf(upload), ".wav");
    ASSERT_TRUE(input.has_value());
    stereo cut;
    for (int c = 0; c < 2; ++c) {
      auto from = input->x.ch[c].begin() + static_cast<std::ptrdiff_t>(startFrame);
      cut.ch[c].assign(from, from + static_cast<std::ptrdiff_t>(frames));
    }
    auto rendered = render(8000, "3d", cut, queryOpts());
    ASSERT_TRUE(rendered.has_value());
    auto local = server.tempRoot / "local.wav";
    ASSERT_TRUE(writeWAVFile(local.string(), 8000, 24, *rendered).has_value());
    EXPECT_EQ(fileBytes(server.folder() / "resultat.wav"), fileBytes(local));
  };
  // 30 s from a third of the way in.
  std::string sixty = makeTrack(60);
  renderOK({{"extrait", "1"}}, sixty);
  expectRenderOf(sixty, 20 * 8000, 30 * 8000);
  // Under 45 s: the last 30 s.
  std::string forty = makeTrack(40);
  renderOK({{"extrait", "1"}}, forty);
  expectRenderOf(forty, 10 * 8000, 30 * 8000);
  // 30 s or less stays whole, and the target length is then ignored.
  std::string twenty = makeTrack(20);
  renderOK({{"extrait", "1"}, {"duree", "60"}}, twenty);
  expectRenderOf(twenty, 0, 20 * 8000);
}

}  // namespace valix
