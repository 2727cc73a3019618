/*
 * Checks that httpDate writes an instant in the fixed GMT form and that parseHttpDate reads each
 * of the three accepted forms back to that same instant, round-trips other instants, and returns
 * no value for text of any other shape.
 */
#include <gtest/gtest.h>

#include "gui/httpDate.h"

namespace valix {

// The example instant of RFC 9110, section 5.6.7, in its three forms.
constexpr std::time_t example = 784111777;

TEST(httpDate, writesFixdate) { EXPECT_EQ(httpDate(example), "Sun, 06 Nov 1994 08:49:37 GMT"); }

TEST(httpDate, readsEveryForm) {
  // The second form has a two-digit year and the third a space-padded day; both must still give
  // the example instant.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994"}) {
    auto t = parseHttpDate(text);
    ASSERT_TRUE(t.has_value()) << text;
    EXPECT_EQ(*t, example) << text;
  }
}

TEST(httpDate, roundTripsOtherInstants) {
  for (std::time_t t : {std::time_t{0}, std::time_t{951782400}, std::time_t{1797249599}}) {
    EXPECT_EQ(parseHttpDate(httpDate(t)), t);
  }
}

TEST(httpDate, refusesOtherText) {
  // Trailing text, a missing GMT or an ISO 8601 stamp is refused.
  for (const char* text : {"", "yesterday", "Sun, 06 Nov 1994 08:49:37 GMT x",
                           "Sun, 06 Nov 1994 08:49:37", "1994-11-06T08:49:37Z"}) {
    EXPECT_FALSE(parseHttpDate(text).has_value()) << text;
  }
}

}  // namespace valix
