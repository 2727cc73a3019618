#include <gtest/gtest.h>

#include <limits>

#include "pipeline/loudnessLine.h"

namespace valix {

// One decimal, a decimal comma, U+2212 for negative values and none for a value that rounds to
// zero; the reason when a target stopped at the ceiling; a line of its own for silence.
TEST(loudnessLine, frenchFiguresAndTheCeilingNote) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    levelled level;
    const char* line;
  } cases[] = {
      {{{-13.84, 6.2, -1.04}},
       "Sonie : \u221213,8 LUFS intégrés, plage 6,2 LU, crête vraie \u22121,0 dBTP."},
      {{{-9.96, 12.05, 0.04}},
       "Sonie : \u221210,0 LUFS intégrés, plage 12,1 LU, crête vraie 0,0 dBTP."},
      {{{-0.04, 0, -0.05}}, "Sonie : 0,0 LUFS intégrés, plage 0,0 LU, crête vraie \u22120,1 dBTP."},
      {{{-17.23, 9.8, -1}, -14.0, 3.5, true},
       "Sonie : \u221217,2 LUFS intégrés, plage 9,8 LU, crête vraie \u22121,0 dBTP (cible "
       "\u221214,0 LUFS non atteinte : le gain s'arrête à une crête vraie de \u22121,0 dBTP)."},
      {{{-inf, 0, -inf}}, "Sonie : trop faible pour être mesurée (sous \u221270 LUFS)."},
  };
  for (const auto& c : cases) EXPECT_EQ(loudnessLine(c.level), c.line);
}

}  // namespace valix
