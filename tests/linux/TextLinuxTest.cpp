// The Linux back end's text services: the narrow form is UTF-8, and lower-casing goes unit by
// unit.
#include <gtest/gtest.h>

#include <string>

#include "model/Md5.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

TEST(TextLinuxTest, NarrowTextIsUtf8) {
  EXPECT_EQ(ToNarrow(u"caf\u00e9\U0001F600"), "caf\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(FromNarrow("caf\xc3\xa9"), u"caf\u00e9");
  // The key name of a non-ASCII address is the digest of its UTF-8 bytes.
  EXPECT_EQ(KeyNameOf(u"caf\u00e9"), u"07117fe4a1ebd544965dc19573183da2");
}

TEST(TextLinuxTest, LowerCasesEachUnit) {
  struct {
    std::u16string text, lower;
  } const cases[] = {
      {u"ABC xyz 09", u"abc xyz 09"},
      {u"\u00c9\u00c0\u00de", u"\u00e9\u00e0\u00fe"},
      {u"\u03a3\u0416", u"\u03c3\u0436"},
      {u"\u0130", u"i"},               // capital I with dot above: the simple lower-case mapping
      {u"\U00010400", u"\U00010400"},  // surrogate halves are left alone
      {std::u16string{0xD800, u'A'}, std::u16string{0xD800, u'a'}},
      {std::u16string(u"A\0B", 3), std::u16string(u"a\0b", 3)},
      {u"\u00df", u"\u00df"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLower(c.text), c.lower);
  EXPECT_TRUE(EqualsNoCaseSystem(u"\u00c9COLE", u"\u00e9cole"));
  EXPECT_FALSE(EqualsNoCaseSystem(u"ecole", u"\u00e9cole"));
  EXPECT_FALSE(EqualsNoCaseSystem(u"a", u"a "));
}

}  // namespace
}  // namespace wisplets::platform
