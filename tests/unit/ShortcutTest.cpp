#include <gtest/gtest.h>

#include "app/Shortcut.h"
#include "fakes/FakeServices.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeShell;

class ShortcutTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.shell = &shell_;
    return services;
  }
  CFakeShell shell_;
  CScopedServices services_{Make()};
};

TEST_F(ShortcutTest, NamesThatCouldLeaveTheDesktopGiveNoPath) {
  for (const std::u16string& name :
       {std::u16string(u""), std::u16string(u"."), std::u16string(u".."),
        std::u16string(u"../evil"), std::u16string(u"a/b"), std::u16string(u"a\\b"),
        std::u16string(u"/etc/x"), std::u16string(u"a\0b", 3)}) {
    EXPECT_EQ(DesktopShortcutPath(name), u"");
  }
}

TEST_F(ShortcutTest, OrdinaryNamesLandInTheDesktopFolder) {
  const std::u16string desktop = platform::GetDesktopFolder();
  if (desktop.empty()) GTEST_SKIP() << "no desktop folder here";
  for (const char16_t* name : {u"Mail", u"my site: inbox", u"..x", u"\u00e9t\u00e9"}) {
    EXPECT_EQ(DesktopShortcutPath(name),
              platform::JoinPath(desktop, std::u16string(name) + platform::ShortcutFileSuffix()));
  }
}

// Titles become file names: line breaks turn into blanks, and a name longer than a file name
// may be is cut (never inside a character) so that the suffix stays.
TEST_F(ShortcutTest, NamesAreMadeFitForAFileName) {
  const std::u16string suffix = platform::ShortcutFileSuffix();
  struct Case {
    std::u16string name;
    std::u16string expected;  // the file name, suffix included
  };
  const std::u16string longName(300, u'x');
  std::u16string emoji;
  for (int i = 0; i < 70; ++i) emoji += u"\U0001F600";  // four UTF-8 bytes each
  const size_t emojiKept = (kMaxFileNameBytes - Utf16ToUtf8(suffix).size()) / 4;
  const Case cases[] = {
      {u"Inbox\r\n(3)", u"Inbox  (3)" + suffix},
      {u"a\nb", u"a b" + suffix},
      {longName, longName.substr(0, kMaxFileNameBytes - Utf16ToUtf8(suffix).size()) + suffix},
      {emoji, emoji.substr(0, emojiKept * 2) + suffix},
  };
  for (const Case& c : cases) {
    const std::u16string path = DesktopShortcutPath(c.name);
    if (path.empty()) GTEST_SKIP() << "no desktop folder here";
    EXPECT_EQ(FileNameOfPath(path), c.expected);
    EXPECT_LE(Utf16ToUtf8(FileNameOfPath(path)).size(), kMaxFileNameBytes);
  }
}

TEST_F(ShortcutTest, CreateShortcutPassesAnAbsoluteTargetAndEverythingElseUnchanged) {
  const long result = CreateShortcut(u"wisplets", u"http://a b/ \"c\"", u"Desc", u"link", u"icon");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(shell_.shortcuts.size(), 1u);
  EXPECT_EQ(shell_.shortcuts[0].target, platform::MakeAbsolutePath(u"wisplets"));
  EXPECT_NE(shell_.shortcuts[0].target, u"wisplets");
  EXPECT_EQ(shell_.shortcuts[0].arguments, u"http://a b/ \"c\"");
  EXPECT_EQ(shell_.shortcuts[0].description, u"Desc");
  EXPECT_EQ(shell_.shortcuts[0].linkPath, u"link");
  EXPECT_EQ(shell_.shortcuts[0].iconPath, u"icon");
}

TEST_F(ShortcutTest, ShellFailureIsReturned) {
  shell_.shortcutResult = 3;
  EXPECT_EQ(CreateShortcut(u"/bin/x", u"", u"", u"l", u"i"), 3);
  EXPECT_EQ(CreateShortcut(u"", u"", u"", u"l", u"i"), kShortcutFailed);
}

}  // namespace
}  // namespace wisplets
