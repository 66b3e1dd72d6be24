#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/Placement.h"

namespace wisplets {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

struct ParseCase {
  const char* label;
  std::u16string text;
  bool converts;
  bool maximised;
  bool minimised;
  Rect rect;
};

const ParseCase kParseCases[] = {
    {"normal", u"-,10,20,300,400", true, false, false, {10, 20, 300, 400}},
    {"maximised", u"x,0,0,1024,768", true, true, false, {0, 0, 1024, 768}},
    {"minimised far off the screen",
     u"m,-32000,-32000,-31840,-31973",
     true,
     false,
     true,
     {-32000, -32000, -31840, -31973}},
    {"other letter is normal", u"q,1,2,3,4", true, false, false, {1, 2, 3, 4}},
    {"capital X is not maximised", u"X,1,2,3,4", true, false, false, {1, 2, 3, 4}},
    {"blank as the letter", u" ,1,2,3,4", true, false, false, {1, 2, 3, 4}},
    {"comma as the letter", u",,1,2,3,4", true, false, false, {1, 2, 3, 4}},
    {"non-ASCII letter", u"\u00e9,1,2,3,4", true, false, false, {1, 2, 3, 4}},
    {"white space before numbers", u"x, 1,\t2,\r\n3,\v\f 4", true, true, false, {1, 2, 3, 4}},
    {"signs", u"-,+1,-2,+0,-0", true, false, false, {1, -2, 0, 0}},
    {"leading zeros", u"-,007,0000000000000000000042,0,0", true, false, false, {7, 42, 0, 0}},
    {"text after the fifth number", u"x,1,2,3,4,5,junk", true, true, false, {1, 2, 3, 4}},
    {"letters after a number's digits", u"-,1,2,3,4px", true, false, false, {1, 2, 3, 4}},
    {"extremes", u"-,-2147483648,2147483647,0,-1", true, false, false, {kMin, kMax, 0, -1}},
    {"NUL after the fifth number",
     std::u16string(u"m,1,2,3,4\0garbage", 17),
     true,
     false,
     true,
     {1, 2, 3, 4}},

    {"empty", u"", false, false, false, {}},
    {"letter only", u"x", false, false, false, {}},
    {"three numbers", u"x,1,2,3", false, false, false, {}},
    {"three numbers and a comma", u"x,1,2,3,", false, false, false, {}},
    {"blank before a comma", u"x ,1,2,3,4", false, false, false, {}},
    {"blank before the second comma", u"x,1 ,2,3,4", false, false, false, {}},
    {"other separator", u"x;1;2;3;4", false, false, false, {}},
    {"sign without digits", u"x,-,2,3,4", false, false, false, {}},
    {"double sign", u"x,--1,2,3,4", false, false, false, {}},
    {"blank after the sign", u"x,- 1,2,3,4", false, false, false, {}},
    {"letter instead of a number", u"x,a,2,3,4", false, false, false, {}},
    {"full-width digit", u"x,\uff11,2,3,4", false, false, false, {}},
    {"two letters", u"xx,1,2,3,4", false, false, false, {}},
    {"NUL inside", std::u16string(u"x,1,2\0,3,4", 10), false, false, false, {}},
    {"above the 32-bit range", u"x,2147483648,2,3,4", false, false, false, {}},
    {"below the 32-bit range", u"x,1,-2147483649,3,4", false, false, false, {}},
    {"far above the 64-bit range", u"x,1,2,3,99999999999999999999999999", false, false, false, {}},
};

TEST(PlacementTest, ParsesLikeTheCScan) {
  for (const ParseCase& c : kParseCases) {
    Placement p;
    p.maximised = true;  // a failed parse must leave the caller's value alone
    p.minimised = true;
    p.rect = {9, 9, 9, 9};
    const bool converted = ParsePlacement(c.text, p);
    EXPECT_EQ(converted, c.converts) << c.label;
    if (converted) {
      EXPECT_EQ(p.maximised, c.maximised) << c.label;
      EXPECT_EQ(p.minimised, c.minimised) << c.label;
      EXPECT_EQ(p.rect.left, c.rect.left) << c.label;
      EXPECT_EQ(p.rect.top, c.rect.top) << c.label;
      EXPECT_EQ(p.rect.right, c.rect.right) << c.label;
      EXPECT_EQ(p.rect.bottom, c.rect.bottom) << c.label;
    } else {
      EXPECT_TRUE(p.maximised && p.minimised && p.rect.left == 9) << c.label;
    }
  }
}

TEST(PlacementTest, LongTextsDoNotOverflow) {
  Placement p;
  EXPECT_FALSE(ParsePlacement(u"x," + std::u16string(1u << 20, u'9') + u",1,2,3", p));
  EXPECT_TRUE(ParsePlacement(u"x," + std::u16string(1u << 20, u'0') + u"5,1,2,3", p));
  EXPECT_EQ(p.rect.left, 5);
  EXPECT_TRUE(ParsePlacement(u"-,1,2,3,4" + std::u16string(1u << 20, u'z'), p));
  EXPECT_FALSE(ParsePlacement(u"x," + std::u16string(1u << 20, u' '), p));
}

TEST(PlacementTest, FormatsWithoutBlanks) {
  struct {
    Placement placement;
    std::u16string text;
  } const cases[] = {
      {{false, false, {10, 20, 300, 400}}, u"-,10,20,300,400"},
      {{true, false, {0, 0, 1024, 768}}, u"x,0,0,1024,768"},
      {{false, true, {-32000, -32000, -31840, -31973}}, u"m,-32000,-32000,-31840,-31973"},
      // Maximised wins over minimised.
      {{true, true, {1, 2, 3, 4}}, u"x,1,2,3,4"},
      {{false, false, {kMin, kMax, 0, -1}}, u"-,-2147483648,2147483647,0,-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPlacement(c.placement), c.text);
    Placement back;
    ASSERT_TRUE(ParsePlacement(c.text, back));
    EXPECT_EQ(FormatPlacement(back), c.text);
  }
}

}  // namespace
}  // namespace wisplets
