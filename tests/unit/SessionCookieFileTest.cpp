/*
 * Checks that cookies formatted as text parse back equal, and that one fault makes the parser
 * refuse the whole text instead of returning part of it. The text is a versioned header, a line of
 * five tab-separated fields for each cookie, and an end line whose own line break proves that
 * nothing was cut off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/SessionCookieFile.h"

namespace wisplets {
namespace {

TEST(SessionCookieFileTest, CookiesComeBackAsTheyWereWhateverTheyHold) {
  std::vector<SessionCookie> cookies(3);
  cookies[0] = {"mail.test", "/", "sid", "abc", false, false, SameSite::Lax};
  // The tab and line break would split the record if written raw, and a raw %41 would come back as
  // "A", so the percent sign needs escaping too.
  cookies[1] = {".a.test", "/x y", "t\tab",       "line\nbreak\r%41 \x01\x7f end",
                true,      true,   SameSite::None};
  cookies[2] = {"b.test", "", "", "", true, false, SameSite::Strict};
  const std::string text = FormatSessionCookies(cookies);
  // Header, three cookies and end line make 5; an unescaped line break in the second value would
  // make it 6.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "one line a cookie";
  const auto parsed = ParseSessionCookies(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, cookies);

  // No cookies is a valid state: the result holds an empty list, unlike the missing result of a
  // failed parse.
  const auto none = ParseSessionCookies(FormatSessionCookies({}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(SessionCookieFileTest, AFileCutShortOrNotOursGivesNothing) {
  const std::string good = FormatSessionCookies({{"a.test", "/", "sid", "abc"}});
  const char* bad[] = {
      "",
      "# Netscape HTTP Cookie File\na.test\tFALSE\t/\tFALSE\t0\tsid\tabc\n",
      "wisplets-session-cookies 2\nend\n",
      "wisplets-session-cookies 1\n",                            // no end
      "wisplets-session-cookies 1\nend",                         // last line cut
      "wisplets-session-cookies 1\na.test\t/\tsid\tabc\tL\n",    // cut before the end
      "wisplets-session-cookies 1\na.test\t/\tsid\tabc\nend\n",  // a field missing
      "wisplets-session-cookies 1\na.test\t/\tsid\tabc\tL\tx\nend\n",
      "wisplets-session-cookies 1\na.test\t/\tsid\t%4\tL\nend\n",  // a broken escape
      "wisplets-session-cookies 1\na.test\t/\tsid\t%zz\tL\nend\n",
      "wisplets-session-cookies 1\na.test\t/\tsid\tabc\tX\nend\n",  // unknown flags
      "wisplets-session-cookies 1\na.test\t/\tsid\tabc\tssL\nend\n",
      "wisplets-session-cookies 1\na.test\t/\tsid\tabc\t\nend\n",
      "wisplets-session-cookies 1\n\t/\tsid\tabc\tL\nend\n",  // no domain
  };
  for (const char* text : bad) EXPECT_FALSE(ParseSessionCookies(text)) << text;
  // Dropping just the final line break is enough for refusal.
  EXPECT_FALSE(ParseSessionCookies(good.substr(0, good.size() - 1)));
  EXPECT_TRUE(ParseSessionCookies(good));
}

}  // namespace
}  // namespace wisplets
