// Desktop shortcuts: the file a display name becomes, and what is handed to the shell.
#include <gtest/gtest.h>

#include "app/Shortcut.h"
#include "fakes/FakeServices.h"
#include "fakes/PrivateHome.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeShell;

// The desktop folder is the private home's on Linux (~/Desktop there); the Windows shell's own
// desktop folder cannot be moved, and nothing is written to it (the shell is a fake).
class ShortcutTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.shell = &shell_;
    return services;
  }

  // The folder that shortcut files must land in: a fixed place on Linux; on Windows any
  // existing folder, as the shell's desktop folder is not the test's to choose.
  void ExpectInTheDesktopFolder(const std::u16string& path) {
    const std::u16string name = FileNameOfPath(path);
    ASSERT_GT(path.size(), name.size());
    const std::u16string folder = path.substr(0, path.size() - name.size() - 1);
    if (platform::kPathSeparator == u'/') {
      EXPECT_EQ(Utf16ToUtf8(folder), home_.home() + "/Desktop");
    } else {
      EXPECT_TRUE(platform::IsDirectory(folder)) << Utf16ToUtf8(folder);
    }
  }

  testing::CPrivateHome home_;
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

// Display names become the names of files in the desktop folder: ordinary names stay as they
// are, line breaks turn into blanks, and a name longer than a file name may be is cut (never
// inside a character) so that the suffix stays.
TEST_F(ShortcutTest, NamesBecomeFileNamesInTheDesktopFolder) {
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
      {u"Mail", u"Mail" + suffix},
      {u"my site: inbox", u"my site: inbox" + suffix},
      {u"..x", u"..x" + suffix},
      {u"\u00e9t\u00e9", u"\u00e9t\u00e9" + suffix},
      {u"Inbox\r\n(3)", u"Inbox  (3)" + suffix},
      {u"a\nb", u"a b" + suffix},
      {longName, longName.substr(0, kMaxFileNameBytes - Utf16ToUtf8(suffix).size()) + suffix},
      {emoji, emoji.substr(0, emojiKept * 2) + suffix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    const std::u16string path = DesktopShortcutPath(c.name);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(FileNameOfPath(path), c.expected);
    EXPECT_LE(Utf16ToUtf8(FileNameOfPath(path)).size(), kMaxFileNameBytes);
    ExpectInTheDesktopFolder(path);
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
