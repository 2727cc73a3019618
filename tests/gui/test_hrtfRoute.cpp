// The window's own measured set: sent once to the hrtf route, then used by the renders that ask
// for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/json.h"
#include "gui/query.h"
#include "pipeline/renderRequest.h"
#include "pipeline/upload.h"
#include "pipeline/windowRender.h"
#include "renderFixtures.h"
#include "serverTest.h"
#include "spatial/sofaRead.h"
#include "spatial/sofaSet.h"
#include "tests/spatial/sofaFiles.h"

namespace valix {

namespace fs = std::filesystem;

namespace {

class hrtfRoute : public serverTest {
 protected:
  httplib::Result postSet(const std::string& bytes, const std::string& name) {
    return client->Post(server.prefix + "hrtf?nom=" + httplib::detail::encode_query_param(name),
                        bytes, "application/octet-stream");
  }

  // The result file of a render of `track` with the page's settings and `changes`, or the
  // refusal's text.
  std::string renderedFile(const queryChanges& changes) {
    auto r = postRender(server, *client, changes, track);
    EXPECT_TRUE(r);
    if (!r) return {};
    if (r->status != 200) return r->body;
    auto file = client->Get(server.prefix + "result");
    EXPECT_TRUE(file && file->status == 200);
    return file ? file->body : std::string();
  }

  std::string renderWithSet() { return renderedFile({{"jeu", "1"}}); }

  std::string track = toneTrack(44100, 1);
};

// The same render in this process, through the set read here from the same file.
std::string expectedFile(const queryChanges& changes, const std::string& track,
                         const fs::path& sofa) {
  httplib::Request req;
  httplib::detail::parse_query_text(renderQuery(changes), req.params);
  auto request = parseRenderRequest(queryLookup(req));
  EXPECT_TRUE(request);
  auto set = loadSOFAFile(sofa.string());
  EXPECT_TRUE(set) << set.error().message;
  if (!request || !set) return {};
  request->settings.hrtf = *set;
  auto input = openUpload(byteBuffer(track.begin(), track.end()), ".wav");
  EXPECT_TRUE(input);
  auto rendered = renderTrack(*request, std::move(*input));
  EXPECT_TRUE(rendered);
  const fs::path out = sofaFolder() / "expected.wav";
  EXPECT_TRUE(writeRendered(*request, *rendered, out.string()));
  return fileBytes(out);
}

const std::string noSet = "aucun jeu HRTF personnel chargé\n";

}  // namespace

// Every refusal is the plain-text form with the reason, and leaves the session without a set: a
// render that asks for one is refused, and the server keeps answering.
TEST_F(hrtfRoute, refusalsLeaveTheSetAsItWas) {
  SKIP_WITHOUT_H5PY();
  const fs::path nan = sofaFolder() / "route-nan.sofa";
  const fs::path cut = sofaFolder() / "route-plain.sofa";
  ASSERT_TRUE(makeSOFA(nan, "--damage nan"));
  ASSERT_TRUE(makeSOFA(cut));
  const std::string whole = fileBytes(cut);
  const struct {
    const char* name;
    std::string body;
    std::string message;
  } cases[] = {
      {"too big", std::string(maxSOFABytes + 1, 'x'),
       "jeu HRTF illisible : fichier trop gros (64 Mo maximum)"},
      {"empty", "", "jeu HRTF illisible : ce n'est pas un fichier SOFA (HDF5)"},
      {"a WAV file", track, "jeu HRTF illisible : ce n'est pas un fichier SOFA (HDF5)"},
      {"NaN responses", fileBytes(nan), "jeu HRTF illisible : réponses non finies (NaN ou infini)"},
      {"truncated", whole.substr(0, whole.size() / 2), "jeu HRTF illisible : fichier tronqué"},
  };
  for (const auto& c : cases) {
    auto r = postSet(c.body, "x.sofa");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, 400) << c.name;
    EXPECT_EQ(r->body, c.message + "\n") << c.name;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8") << c.name;
    EXPECT_EQ(renderWithSet(), noSet) << c.name;
  }
}

// The route answers only under the session's address and Host, and only to POST.
TEST_F(hrtfRoute, guardedLikeEveryRoute) {
  const std::string other(32, 'a');
  const struct {
    const char* method;
    std::string path, host;
    int status;
  } cases[] = {
      {"POST", "/" + other + "/hrtf", server.hostPort, 404},
      {"POST", "/hrtf", server.hostPort, 404},
      {"POST", server.prefix + "hrtf", "localhost:" + std::to_string(server.port), 403},
      {"GET", server.prefix + "hrtf", server.hostPort, 405},
  };
  for (const auto& c : cases) {
    const std::string answer = rawExchange(
        server.port, std::string(c.method) + " " + c.path + " HTTP/1.1\r\nHost: " + c.host +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(rawStatus(answer), c.status) << c.method << " " << c.path << " " << c.host;
  }
  EXPECT_EQ(renderWithSet(), noSet);
}

// A good set is named in the answer and heard by the renders that ask for it, exactly as the
// pipeline renders through it; those that do not ask keep the built-in set. A bad file sent
// afterwards changes nothing.
TEST_F(hrtfRoute, aGoodSetIsUsedAndABadOneKeepsIt) {
  SKIP_WITHOUT_H5PY();
  const fs::path sofa = sofaFolder() / "tete.sofa";
  ASSERT_TRUE(makeSOFA(sofa, "--rate 48000 --az-step 30 --el-step 30"));
  const auto local = loadSOFAFile(sofa.string());
  ASSERT_TRUE(local) << local.error().message;

  const std::string builtIn = renderedFile({});
  auto r = postSet(fileBytes(sofa), "mes mesures/tete.sofa");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  const std::string label = hrtfLabel(local->get());
  EXPECT_EQ(label, "tete.sofa (" + std::to_string((*local)->directions) + " directions, 48000 Hz)");
  EXPECT_EQ(r->body, R"({"nom":"tete.sofa","directions":)" + std::to_string((*local)->directions) +
                         R"(,"rate":48000,"libelle":)" + jsonString(label) + "}");

  const std::string withSet = renderWithSet();
  EXPECT_EQ(withSet, expectedFile({{"jeu", "1"}}, track, sofa));
  EXPECT_NE(withSet, builtIn);
  EXPECT_EQ(renderedFile({}), builtIn);
  EXPECT_EQ(renderedFile({{"jeu", "0"}}), builtIn);

  // The answer names the set the render heard, which the page's summary repeats.
  auto heard = postRender(server, *client, {{"jeu", "1"}}, track);
  ASSERT_TRUE(heard);
  ASSERT_EQ(heard->status, 200) << heard->body;
  EXPECT_EQ(json::parse(heard->body).value("jeu", ""), label);
  auto builtInAnswer = postRender(server, *client, {}, track);
  ASSERT_TRUE(builtInAnswer);
  EXPECT_FALSE(json::parse(builtInAnswer->body).contains("jeu"));

  auto bad = postSet(track, "faux.sofa");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(renderWithSet(), withSet);
}

}  // namespace valix
