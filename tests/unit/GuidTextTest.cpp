// New GUID texts (the machine id, store keys of their own) from the platform's source of
// randomness. The test is portable, so it runs against each platform's implementation: the
// Linux one in the unit tier on Linux, the Windows one under Wine.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/Utf.h"
#include "platform/System.h"

namespace wisplets {
namespace {

bool IsCapitalHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

TEST(GuidTextTest, IsARandomVersion4GuidInTheRegistrysForm) {
  // "{xxxxxxxx-xxxx-4xxx-Vxxx-xxxxxxxxxxxx}": braces, hyphens, capital hexadecimal digits, the
  // version digit 4 and a variant digit V of 8, 9, A or B.
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::u16string guid = platform::NewGuidText();
    SCOPED_TRACE(Utf16ToUtf8(guid));
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), u'{');
    EXPECT_EQ(guid.back(), u'}');
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) {
        EXPECT_EQ(guid[k], u'-') << k;
      } else {
        EXPECT_TRUE(IsCapitalHexDigit(guid[k])) << k;
      }
    }
    EXPECT_EQ(guid[15], u'4');
    EXPECT_NE(std::u16string(u"89AB").find(guid[20]), std::u16string::npos);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 200u) << "every text is new";
}

}  // namespace
}  // namespace wisplets
