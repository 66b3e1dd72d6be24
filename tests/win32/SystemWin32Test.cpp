// Process, environment and text services of the Windows back end.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "Win32TestSupport.h"
#include "fakes/ScopedEnv.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

using testing::CScopedEnv;

TEST(Win32SystemTest, ExecutablePathNamesThisProgram) {
  const std::u16string path = platform::GetExecutablePath();
  // Stops the test on a path too short for the substr below, which throws when its start lies past
  // the end.
  ASSERT_GT(path.size(), 3u);
  EXPECT_EQ(path.substr(1, 2), u":\\");
  const std::u16string name = u"wisplets_win32_tests.exe";
  // Without this check the unsigned subtraction below could wrap round to a huge offset, and
  // substr would throw.
  ASSERT_GE(path.size(), name.size());
  EXPECT_TRUE(platform::EqualsNoCaseSystem(path.substr(path.size() - name.size()), name));
  EXPECT_TRUE(platform::PathExists(path));
}

TEST(Win32SystemTest, EnvironmentTellsUnsetFromEmptyAndReadsLongValues) {
  const std::string longValue(1000, 'v');
  {
    CScopedEnv var("WISPLETS_TEST_VAR", longValue);
    EXPECT_EQ(platform::GetEnv(u"WISPLETS_TEST_VAR"), std::u16string(1000, u'v'));
    EXPECT_EQ(platform::GetEnv(u"wisplets_test_var"), std::u16string(1000, u'v'))
        << "names ignore case on Windows";
  }
  {
    // Set but empty must give an optional that holds an empty string; only the unset variable in
    // the next block gives nullopt.
    CScopedEnv var("WISPLETS_TEST_VAR", std::string());
    EXPECT_EQ(platform::GetEnv(u"WISPLETS_TEST_VAR"), std::u16string());
  }
  {
    CScopedEnv var("WISPLETS_TEST_VAR", std::nullopt);
    EXPECT_EQ(platform::GetEnv(u"WISPLETS_TEST_VAR"), std::nullopt);
  }
  {
    // The value is given as UTF-8: 9 bytes, which come back as 6 UTF-16 units.
    CScopedEnv var("WISPLETS_TEST_VAR", std::string("caf\xc3\xa9 \xe4\xb8\xad"));
    EXPECT_EQ(platform::GetEnv(u"WISPLETS_TEST_VAR"), u"caf\u00e9 \u4e2d") << "UTF-16 whole";
  }
  CScopedEnv var("WISPLETS_TEST_VAR", std::string("x"));
  // The name is 17 units plus a NUL and Z, so 19. A lookup that stopped at the NUL would find the
  // "x" set above instead of nothing.
  EXPECT_EQ(platform::GetEnv(std::u16string(u"WISPLETS_TEST_VAR\0Z", 19)), std::nullopt);
  EXPECT_EQ(platform::GetEnv(u""), std::nullopt);
}

TEST(Win32SystemTest, ProcessAndMainThreadIds) {
  EXPECT_EQ(platform::GetProcessId(), GetCurrentProcessId());
  const uint32_t mainThread = GetCurrentThreadId();  // tests run on the main thread
  EXPECT_EQ(platform::GetMainThreadId(), mainThread);
  uint32_t seen = 0;
  uint32_t own = 0;
  // The join puts both writes before the checks below, and the differing ids prove that the call
  // came from a second thread.
  std::thread([&] {
    seen = platform::GetMainThreadId();
    own = GetCurrentThreadId();
  }).join();
  EXPECT_EQ(seen, mainThread);
  EXPECT_NE(own, mainThread);
}

TEST(Win32TextTest, NarrowTextRoundTripsAsciiWithNuls) {
  // The explicit length keeps all 5 units; built from the bare literal, the string would end at
  // the NUL as "ab".
  const std::u16string text(u"ab\0cd", 5);
  EXPECT_EQ(platform::ToNarrow(text), std::string("ab\0cd", 5));
  EXPECT_EQ(platform::FromNarrow(std::string("ab\0cd", 5)), text);
  EXPECT_EQ(platform::ToNarrow(u""), "");
  EXPECT_EQ(platform::FromNarrow(""), u"");
}

TEST(Win32TextTest, NarrowTextUsesTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "expectations are for code page 1252, this is " << GetACP();
  // The euro sign tells a real conversion from cutting units to their low byte: U+20AC must become
  // 0x80, not 0xAC.
  EXPECT_EQ(platform::ToNarrow(u"caf\u00e9 \u20ac"), "caf\xe9 \x80");
  EXPECT_EQ(platform::FromNarrow("caf\xe9 \x80"), u"caf\u00e9 \u20ac");
  EXPECT_EQ(platform::ToNarrow(u"\u4e2d"), "?") << "the code page's default character";
}

TEST(Win32TextTest, LowerCasingCoversLettersBeyondAscii) {
  EXPECT_EQ(platform::ToLower(u"\u00c0\u00c9 ABC xyz"), u"\u00e0\u00e9 abc xyz");
  // The B after the NUL must be lowered too, so the whole length counts.
  EXPECT_EQ(platform::ToLower(std::u16string(u"A\0B", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(platform::ToLower(u""), u"");
}

TEST(Win32TextTest, SystemComparisonIgnoresCase) {
  struct Case {
    std::u16string a, b;
    bool equal;
  };
  // The last two pairs differ only from the NUL onwards, so a comparison that ends there would
  // wrongly call them equal.
  const Case cases[] = {
      {u"Exit", u"EXIT", true},
      {u"\u00c4b", u"\u00e4B", true},
      {u"a", u"ab", false},
      {u"", u"", true},
      {std::u16string(u"a\0b", 3), std::u16string(u"A\0B", 3), true},
      {std::u16string(u"a\0b", 3), std::u16string(u"a\0c", 3), false},
      {u"a", std::u16string(u"a\0", 2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::EqualsNoCaseSystem(c.a, c.b), c.equal)
        << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end());
  }
}

}  // namespace
}  // namespace wisplets
