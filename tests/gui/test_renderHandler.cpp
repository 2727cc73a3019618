#include <gtest/gtest.h>

#include "audio/decode.h"
#include "gui/renderHandler.h"
#include "serverProcess.h"

namespace valix {

namespace {

// Runs the handler in process on a query, with a body reader that records whether the
// upload was ever asked for; the body itself is four bytes that no decoder accepts.
struct handled {
  httplib::Response res;
  bool bodyRead = false;
};

handled renderInProcess(const queryChanges& changes) {
  httplib::Request req;
  httplib::detail::parse_query_text(renderQuery(changes), req.params);
  req.set_header("Content-Length", "4");
  handled h;
  auto supply = [&h](const httplib::ContentReceiver& receive) {
    h.bodyRead = true;
    return receive("RIFF", 4);
  };
  httplib::ContentReader reader(
      supply, [&h](const httplib::MultipartContentHeader&, const httplib::ContentReceiver&) {
        h.bodyRead = true;
        return false;
      });
  bodySource body{req, reader};
  guiState state;
  handleRender(state, req, h.res, body);
  return h;
}

}  // namespace

// Every setting, down to the ones that act after the render, is refused before the upload
// is read: neither the decoder nor any processing step can have run.
TEST(renderHandler, badSettingsAreRefusedBeforeTheUploadIsRead) {
  struct row {
    queryChanges changes;
    std::string message;
  } rows[] = {
      {{{"dosage", "2"}}, "réglage invalide : dosage"},
      {{{"eqg", "1"}}, "réglage invalide : eqa"},
      {{{"trajet", "spirale"}}, "réglage invalide : trajet"},
      {{{"rate", "22050"}}, "réglage invalide"},
      {{{"ratio", "1.3"}}, "réglage invalide : ratio"},
      {{{"duree", "7801"}}, "réglage invalide : duree"},
      {{{"bin", "1"}, {"porteuse", "200"}, {"battement", "4"}}, "réglage invalide : niveau"},
      {{{"ton", "1"}, {"tonf", "100"}, {"tonn", "0.4"}}, "réglage invalide : tonn"},
  };
  for (const row& r : rows) {
    handled h = renderInProcess(r.changes);
    EXPECT_EQ(h.res.status, 400) << r.message;
    EXPECT_EQ(h.res.body, r.message + "\n");
    EXPECT_FALSE(h.bodyRead) << r.message;
  }
  // With valid settings the upload is read, and its decoder's refusal is the answer.
  handled valid = renderInProcess({});
  EXPECT_TRUE(valid.bodyRead);
  EXPECT_EQ(valid.res.status, 400);
  const std::uint8_t riff[] = {'R', 'I', 'F', 'F'};
  auto refused = decode(riff, ".wav");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(valid.res.body, refused.error().message + "\n");
}

}  // namespace valix
