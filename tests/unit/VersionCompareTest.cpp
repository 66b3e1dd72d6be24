#include <gtest/gtest.h>

#include <string>

#include "model/Utf.h"
#include "update/VersionCompare.h"

namespace wisplets {
namespace {

struct CompareCase {
  const char16_t* cur;
  const char16_t* numericPart;
  bool newer;
};

class VersionCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(VersionCompareTest, ComparesTheNumericPartAsTextWithTheBase) {
  EXPECT_EQ(std::u16string(NumericVersionPart(GetParam().cur)), GetParam().numericPart);
  EXPECT_EQ(IsNewerVersion(GetParam().cur), GetParam().newer);
}

// The base is "1.92", compared unit by unit, not as numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionCompareTest,
    ::testing::Values(CompareCase{u"1.93", u"1.93", true}, CompareCase{u"1.921", u"1.921", true},
                      CompareCase{u"2", u"2", true}, CompareCase{u"10.0", u"10.0", true},
                      CompareCase{u"1.92.1", u"1.92.1", true}, CompareCase{u"1.92", u"1.92", false},
                      CompareCase{u"1.9", u"1.9", false}, CompareCase{u"1.100", u"1.100", false},
                      CompareCase{u"", u"", false},
                      // A suffix is cut off for the comparison only.
                      CompareCase{u"1.93b", u"1.93", true}, CompareCase{u"1.92b", u"1.92", false},
                      CompareCase{u"1.93 beta 2", u"1.93", true},
                      CompareCase{u"1.93\n", u"1.93", true},
                      // Text exactly as sent: a leading blank or line
                      // break leaves nothing to compare.
                      CompareCase{u" 1.93", u"", false}, CompareCase{u"\n1.93", u"", false},
                      CompareCase{u"v2", u"", false}, CompareCase{u"..", u"..", false},
                      CompareCase{u"\uFF12", u"", false}));

TEST(RemoveTabsTest, TakesOutTabsAndKeepsEverythingElse) {
  EXPECT_EQ(RemoveTabs(u"\ta\tb\t\tc\t"), u"abc");
  EXPECT_EQ(RemoveTabs(u" a \r\n\vb\u00A0\u2009c "), u" a \r\n\vb\u00A0\u2009c ");
  EXPECT_EQ(RemoveTabs(u""), u"");
}

}  // namespace
}  // namespace wisplets
