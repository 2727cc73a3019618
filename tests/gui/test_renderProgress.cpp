#include <gtest/gtest.h>

#include "gui/renderProgress.h"

namespace valix {

// The progress answer byte for byte: keys in this order, the phase as the engines name it
// (accents unescaped), the share rounded down to a whole percent and kept within 0..100.
TEST(renderProgress, answerBytes) {
  renderProgress p;
  EXPECT_EQ(p.json(), R"({"actif":false,"phase":"","pourcent":0})");
  p.start();
  EXPECT_EQ(p.json(), R"({"actif":true,"phase":"lecture","pourcent":0})");
  struct row {
    const char* phase;
    double fraction;
    const char* answer;
  } rows[] = {
      {"rééchantillonnage", 0.999, R"({"actif":true,"phase":"rééchantillonnage","pourcent":99})"},
      {"rendu 8D", 1.5, R"({"actif":true,"phase":"rendu 8D","pourcent":100})"},
      {"rendu 3D", -0.1, R"({"actif":true,"phase":"rendu 3D","pourcent":0})"},
  };
  for (const row& r : rows) {
    p.report(r.phase, r.fraction);
    EXPECT_EQ(p.json(), r.answer);
  }
  p.stop();
  EXPECT_EQ(p.json(), R"({"actif":false,"phase":"","pourcent":0})");
}

}  // namespace valix
