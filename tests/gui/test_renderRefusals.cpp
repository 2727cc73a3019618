/*
 * Sends bad render requests to a running server and checks the exact plain-text 400 answer for
 * each. The fixture's expectRefusal posts query changes and a body through postRender;
 * decoderMessage asks the decoder directly, so that expected upload errors follow its wording. The
 * tests cover the fourteen bounded settings, the text settings, decoding failures, settings that
 * act after the render, oversized or broken uploads, uncompressed answers, and a failed render
 * that leaves the previous result in place. Several cases pin the order of checks: the first bad
 * setting read is the one named.
 */
#include <gtest/gtest.h>

#include "audio/decode.h"
#include "renderFixtures.h"
#include "serverTest.h"

namespace valix {

namespace {

class renderRefusals : public serverTest {
 protected:
  // Posts and checks a 400 in the plain-text form with exactly `message`.
  void expectRefusal(const queryChanges& changes, const std::string& body,
                     const std::string& message) {
    auto r = postRender(server, *client, changes, body);
    ASSERT_TRUE(r) << message;
    EXPECT_EQ(r->status, 400) << message;
    EXPECT_EQ(r->body, message + "\n");
    // Refusals are UTF-8 plain text with nosniff, whatever the setting or upload that caused them.
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  }

  // Returns the decoder's own refusal for these bytes and extension, or an empty string, with a
  // test failure, when the decoder accepts them.
  std::string decoderMessage(const std::string& bytes, const std::string& extension) {
    auto d = decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    extension);
    EXPECT_FALSE(d.has_value());
    return d ? std::string() : d.error().message;
  }

  // One second of tone at 8000 Hz, the lowest rate accepted, so only the setting under test can
  // cause the refusal.
  std::string track = toneTrack(8000, 1);
};

struct bounded {
  const char* key;
  double min, max;
};
// The fourteen required settings in the order they are read, with their ranges.
constexpr bounded boundedKeys[] = {
    {"dosage", 0, 1},     {"retard", 0, 100},  {"salle", 0, 1}, {"tour", 1, 120},
    {"sens", -1, 1},      {"graves", 0, 300},  {"dose8", 0, 1}, {"angle", 10, 130},
    {"hauteur", -30, 60}, {"distance", 1, 6},  {"piece", 0, 1}, {"ecart", 0, 150},
    {"elevation", 0, 80}, {"contraste", 0, 1},
};

// Seventeen significant digits keep a value just past a bound from printing back as the bound
// itself, so the server sees it as outside.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

TEST_F(renderRefusals, boundedSettings) {
  for (const bounded& b : boundedKeys) {
    std::string message = std::string("réglage invalide : ") + b.key;
    // Each end is overstepped by a millionth of the span: for tour, 1 to 120, the tried values are
    // 120.000119 and 0.999881.
    double span = b.max - b.min;
    // An empty optional leaves the key out of the query, while an empty string sends the key with
    // no value.
    for (std::optional<std::string> bad :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("abc"), std::optional<std::string>("nan"),
          std::optional<std::string>("inf"),
          std::optional<std::string>(number(b.max + span * 1e-6)),
          std::optional<std::string>(number(b.min - span * 1e-6))}) {
      SCOPED_TRACE(std::string(b.key) + "=" + bad.value_or("<absent>"));
      expectRefusal({{b.key, bad}}, track, message);
    }
  }
  // Read in table order: the first bad key is the one named.
  expectRefusal({{"dosage", std::nullopt}, {"tour", std::nullopt}}, track,
                "réglage invalide : dosage");
  // tour=0 is under its minimum of 1 and contraste is read later in the table, so tour is named.
  expectRefusal({{"tour", "0"}, {"contraste", "2"}}, track, "réglage invalide : tour");
  expectRefusal({{"sens", "2"}}, track, "réglage invalide : sens");
}

TEST_F(renderRefusals, textSettings) {
  for (std::optional<std::string> path :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("Sphere"), std::optional<std::string>("spirale")}) {
    expectRefusal({{"trajet", path}}, track, "réglage invalide : trajet");
  }
  // Mode and rate refusals carry no key name; mode is case sensitive, and the rates 22050,
  // negative and 192000 are all refused.
  for (const queryChanges& changes : std::vector<queryChanges>{{{"mode", "3D"}},
                                                               {{"mode", "8D"}},
                                                               {{"mode", std::nullopt}},
                                                               {{"mode", "2d"}},
                                                               {{"rate", "22050"}},
                                                               {{"rate", "-44100"}},
                                                               {{"rate", "192000"}}}) {
    expectRefusal(changes, track, "réglage invalide");
  }
  // eqg=10 is out of range; once a bass gain is given, eqa becomes required, so eqg alone names
  // eqa, and eqa=9.01 is outside its range.
  expectRefusal({{"eqg", "10"}}, track, "réglage invalide : eqg");
  expectRefusal({{"eqg", "-9.5"}, {"eqa", "0"}}, track, "réglage invalide : eqg");
  expectRefusal({{"eqg", "1"}}, track, "réglage invalide : eqa");
  expectRefusal({{"eqg", "1"}, {"eqa", "9.01"}}, track, "réglage invalide : eqa");
  // Settings are checked before the trajectory and the mode, in the handler's order.
  expectRefusal({{"eqg", "10"}, {"trajet", "x"}, {"mode", "x"}}, track, "réglage invalide : eqg");
  expectRefusal({{"trajet", "x"}, {"mode", "x"}}, track, "réglage invalide : trajet");
}

TEST_F(renderRefusals, uploadAndDecoding) {
  // Without ext the decoder is given "." alone; each expected text is what decode says for the
  // same bytes and extension.
  expectRefusal({{"ext", std::nullopt}}, track, decoderMessage(track, "."));
  expectRefusal({{"ext", "ogg"}}, track, decoderMessage(track, ".ogg"));
  expectRefusal({}, "", decoderMessage("", ".wav"));
  expectRefusal({}, "RIFF....WAVE", decoderMessage("RIFF....WAVE", ".wav"));
  // Every setting is checked before the upload is read: a bad one wins over a bad file.
  expectRefusal({{"ratio", "2"}, {"ext", "ogg"}}, track, "réglage invalide : ratio");
  expectRefusal({{"bin", "1"}, {"porteuse", "0"}}, "RIFF....WAVE", "réglage invalide : porteuse");
  expectRefusal({{"bin", "1"}, {"porteuse", "10"}, {"ratio", "2"}}, toneTrack(7999, 1),
                "réglage invalide : ratio");
  // Source rates outside 8000 to 192000 Hz are refused once decoded.
  expectRefusal({}, toneTrack(192001, 1),
                "fréquence d'échantillonnage non prise en charge : 192001 Hz");
  expectRefusal({}, toneTrack(7999, 1),
                "fréquence d'échantillonnage non prise en charge : 7999 Hz");
  // 64-bit float samples that no 32-bit sample holds would render as silence.
  expectRefusal({}, wavFile(8000, 2, 64, 8000, [](std::size_t f, int) { return f ? 0.5 : 1e300; }),
                "rendu impossible : valeurs trop grandes (réglage ou fichier hors limites)");
}

TEST_F(renderRefusals, laterSettings) {
  struct row {
    queryChanges changes;
    std::string key;
  } rows[] = {
      {{{"ratio", "1.26"}}, "ratio"},
      {{{"ratio", "0.79"}}, "ratio"},
      {{{"ratio", "x"}}, "ratio"},
      {{{"duree", "29.9"}}, "duree"},
      {{{"duree", "7801"}}, "duree"},
      {{{"bin", "1"}}, "porteuse"},
      {{{"bin", "1"}, {"porteuse", "1001"}, {"battement", "1"}, {"niveau", "0.1"}}, "porteuse"},
      {{{"bin", "1"}, {"porteuse", "200"}, {"battement", "0.4"}, {"niveau", "0.1"}}, "battement"},
      {{{"bin", "1"}, {"porteuse", "200"}, {"battement", "4"}, {"niveau", "0.31"}}, "niveau"},
      {{{"ton", "1"}, {"tonf", "19"}, {"tonn", "0.1"}}, "tonf"},
      {{{"ton", "1"}, {"tonf", "100"}, {"tonn", "-0.1"}}, "tonn"},
      {{{"bin", "1"}, {"porteuse", "200"}, {"battement", "4"}, {"niveau", "0.1"}, {"ton", "1"}},
       "tonf"},
      {{{"lufs", "-30.1"}}, "lufs"},
      {{{"lufs", "-4.9"}}, "lufs"},
      {{{"lufs", "fort"}}, "lufs"},
  };
  // Each pair brackets a bound, as ratio 0.79 and 1.26, duree 29.9 and 7801, lufs -30.1 and -4.9;
  // turning bin or ton on makes their companion settings required, so bin alone names porteuse and
  // ton alone names tonf.
  for (const row& r : rows) expectRefusal(r.changes, track, "réglage invalide : " + r.key);
}

TEST_F(renderRefusals, bodyAboveTheLimitIsNotRead) {
  // A length too large, too large for any integer, negative, or not a number: each is refused with
  // the size message, and no body is ever sent.
  for (std::string length : {"2621440001", "99999999999999999999999", "-5", "12abc"}) {
    std::string reply = rawExchange(
        server.port, "POST " + server.prefix + "render?" + renderQuery() +
                         " HTTP/1.1\r\nHost: " + server.hostPort +
                         "\r\nConnection: close\r\nContent-Length: " + length + "\r\n\r\n");
    EXPECT_EQ(rawStatus(reply), 400) << length;
    EXPECT_EQ(rawBody(reply), "fichier trop gros (2,4 Go maximum)\n") << length;
  }
  // A chunked upload that breaks off cannot be read either.
  std::string reply = rawExchange(
      server.port, "POST " + server.prefix + "render?" + renderQuery() +
                       " HTTP/1.1\r\nHost: " + server.hostPort +
                       "\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
  // zz is not a hexadecimal chunk size, and the answer is the same size message.
  EXPECT_EQ(rawStatus(reply), 400);
  EXPECT_EQ(rawBody(reply), "fichier trop gros (2,4 Go maximum)\n");
}

TEST_F(renderRefusals, answersAreNeverCompressed) {
  // A bad setting while gzip, deflate and br are all offered; the refusal must still come back
  // with no Content-Encoding, as plain readable text.
  std::string reply = rawExchange(
      server.port, "POST " + server.prefix + "render?" + renderQuery({{"dosage", "2"}}) +
                       " HTTP/1.1\r\nHost: " + server.hostPort +
                       "\r\nAccept-Encoding: gzip, deflate, br\r\nConnection: close\r\n"
                       "Content-Length: 4\r\n\r\nRIFF");
  EXPECT_EQ(rawStatus(reply), 400);
  EXPECT_EQ(rawHeader(reply, "Content-Encoding"), "");
  EXPECT_EQ(rawBody(reply), "réglage invalide : dosage\n");
}

TEST_F(renderRefusals, failureKeepsPreviousResult) {
  // A successful FLAC render first sets both the result and the activity bytes, which the failure
  // must then leave unchanged.
  auto ok = postRender(server, *client, {{"flac", "1"}}, track);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->status, 200) << ok->body;
  auto before = client->Get(server.prefix + "result");
  auto activityBefore = client->Get(server.prefix + "activite");
  ASSERT_TRUE(before && activityBefore);
  ASSERT_FALSE(activityBefore->body.empty());
  // Fails after the render, just before anything is written.
  auto failed = postRender(server, *client, {{"bin", "1"}, {"porteuse", "1"}}, toneTrack(8000, 2));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 400);
  auto after = client->Get(server.prefix + "result");
  auto activityAfter = client->Get(server.prefix + "activite");
  ASSERT_TRUE(after && activityAfter);
  // Still FLAC, so the failed request, which asked for no FLAC, did not replace the result file.
  EXPECT_EQ(after->get_header_value("Content-Type"), "audio/flac");
  EXPECT_EQ(after->body, before->body);
  EXPECT_EQ(activityAfter->body, activityBefore->body);
}

}  // namespace valix
