// The manager's site list: reading the saved Wisplets, the poll rule, row colours and the
// commands of the context menu, against the fake store and shell.
#include <gtest/gtest.h>

#include <set>

#include "app/Shortcut.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/PrivateHome.h"
#include "manager/ListCommands.h"
#include "manager/ListStyle.h"
#include "manager/WispletList.h"
#include "model/AppStore.h"
#include "model/IconCache.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CFakeShell;
using testing::CScopedEnv;

// Each Wisplet is one subkey of this path, holding the values "name", "url" and "startup". The
// tests append a backslash and the key name to reach it.
constexpr char16_t kWisplets[] = u"Software\\Veltrix\\Wisplets\\Wisplets";

// Decodes a file as an icon when it starts with "ICON"; remembers every path it was asked for.
class CFakeIconDecoder : public IIconDecoder {
 public:
  // The path is recorded before the file is read, so "asked" also lists paths whose file is
  // missing or junk. An empty list therefore proves that no lookup was tried, not merely that none
  // succeeded.
  IconImage LoadIconFile(const std::u16string& path, IconSize) override {
    asked.push_back(path);
    std::vector<uint8_t> bytes;
    // The length test has to come before the compare below, which reads four bytes from the start
    // and would run past the end of a shorter file.
    if (!platform::ReadFileBytes(path, bytes) || bytes.size() < 4) return nullptr;
    if (std::string(bytes.begin(), bytes.begin() + 4) != "ICON") return nullptr;
    // A bare image is enough, since the tests here ask only whether a row has an icon, not which
    // one.
    return std::make_shared<IIconImage>();
  }
  std::vector<std::u16string> asked;
};

// Every test gets its own empty store and shell, installed as the program's services while the
// test runs. Tests write to the store through the helpers, read it back as rows and then look at
// what the commands left in the fakes.
class SiteListTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.registry = &registry_;
    services.shell = &shell_;
    return services;
  }

  // Writes no "startup" value, so a Wisplet added this way reads as not starting with the system
  // until a test sets one.
  void AddWisplet(const std::u16string& key, const std::u16string& name,
                  const std::u16string& url) {
    registry_.SetString(std::u16string(kWisplets) + u"\\" + key, u"name", name);
    registry_.SetString(std::u16string(kWisplets) + u"\\" + key, u"url", url);
  }
  void WriteIconFile(const std::u16string& key, const std::string& bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on but
    // is still marked as failed.
    ASSERT_TRUE(
        platform::WriteWholeFile(GetIconCachePath(key), bytes, platform::FileAccess::OwnerOnly));
  }
  std::u16string Stored(const std::u16string& key, const std::u16string& name) {
    std::u16string text;
    // The marker keeps an absent value apart from a stored empty text, a difference the start-up
    // test depends on.
    if (!registry_.GetString(std::u16string(kWisplets) + u"\\" + key, name, text))
      return u"<missing>";
    return text;
  }

  testing::CPrivateHome home_;
  // The gallery addresses and opened pages expected below are built on this host, port included,
  // so changing it means changing them too.
  CScopedEnv host_{"WISPLETS_SERVICE_HOST", std::string("svc.test:8080")};
  CFakeRegistry registry_;
  CFakeShell shell_;
  CFakeIconDecoder icons_;
  // Must stay the last member. Make() hands out pointers to the registry and shell declared above;
  // members are destroyed in reverse order, so the services go before the fakes they point to.
  CScopedServices services_{Make()};
};

TEST_F(SiteListTest, RowsFollowTheStoreOrderWithTheLinkRowLast) {
  // "b2" is written first, yet "a1" is expected first: rows follow the key order, not the order of
  // writing. "C3" comes after "b2", so case does not count in that order; by plain character codes
  // the capital would lead. The flag ignores case as well, so "YES" is on, but "yes " with its
  // trailing blank is off.
  registry_.SetString(std::u16string(kWisplets) + u"\\b2", u"startup", u"YES");
  AddWisplet(u"b2", u"Bee", u"http://b.test/");
  AddWisplet(u"a1", u"Ay & Co", u"a.test with blanks");
  registry_.SetString(std::u16string(kWisplets) + u"\\a1", u"startup", u"yes ");
  // A key without any value: every field is empty.
  registry_.SetString(std::u16string(kWisplets) + u"\\C3\\sub", u"x", u"y");

  const WispletRows rows = ReadWispletList(nullptr);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].keyName, u"a1");
  EXPECT_EQ(rows[0].displayName, u"Ay & Co");
  EXPECT_EQ(rows[0].address, u"a.test with blanks");
  EXPECT_FALSE(rows[0].startup);
  EXPECT_EQ(rows[1].keyName, u"b2");
  EXPECT_TRUE(rows[1].startup);
  EXPECT_EQ(rows[2].keyName, u"C3");
  EXPECT_EQ(rows[2].displayName, u"");
  EXPECT_EQ(rows[2].address, u"");
  EXPECT_FALSE(rows[2].startup);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].kind, RowKind::Wisplet);
  EXPECT_EQ(rows[3].kind, RowKind::GetMore);
  EXPECT_EQ(rows[3].keyName, u"");
  EXPECT_FALSE(rows[3].icon);
}

// Tells three states apart: no key gives no rows, an existing but empty key gives the link row
// alone, and an unreadable store gives no rows again.
TEST_F(SiteListTest, WithoutWispletsKeyThereAreNoRowsAtAll) {
  EXPECT_TRUE(ReadWispletList(nullptr).empty());
  registry_.SetString(u"Software\\Veltrix\\Wisplets", u"magic", u"x");
  EXPECT_TRUE(ReadWispletList(nullptr).empty());
  // An empty "Wisplets" key shows the link row alone.
  registry_.SetString(std::u16string(kWisplets) + u"\\gone", u"url", u"x");
  // Adding a Wisplet and deleting it is how the test gets an empty parent key: the delete removes
  // the subkey and leaves the key above it.
  WispletRows before = ReadWispletList(nullptr);
  RunListCommand(ListCommand::Delete, before[0]);
  const WispletRows rows = ReadWispletList(nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, RowKind::GetMore);
  registry_.broken = true;
  EXPECT_TRUE(ReadWispletList(nullptr).empty());
}

TEST_F(SiteListTest, AKeyNameTooLongForTheBufferEndsTheList) {
  AddWisplet(u"a", u"A", u"a.test");
  // One character more than the limit: the "b" plus kMaxKeyNameChars times "x". The list stops
  // there instead of skipping it, so "c" is missing although its own name is fine, while the link
  // row is still added.
  AddWisplet(u"b" + std::u16string(kMaxKeyNameChars, u'x'), u"B", u"b.test");
  AddWisplet(u"c", u"C", u"c.test");
  const WispletRows rows = ReadWispletList(nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].keyName, u"a");
  EXPECT_EQ(rows[1].kind, RowKind::GetMore);
}

TEST_F(SiteListTest, ManyWispletsWithLongNamesAreReadWhole) {
  const std::u16string longName(2000, u'n');
  // Counting from 100000 gives every key six digits, so text order equals number order and index
  // 9999 holds 100000 + 9999 = 109999. The "&" after 2000 letters shows that the end of a long
  // name is not cut off.
  for (int i = 0; i < 10000; ++i) {
    AddWisplet(Utf8ToUtf16(std::to_string(100000 + i)), longName + u"&", u"http://x.test/");
  }
  const WispletRows rows = ReadWispletList(&icons_);
  ASSERT_EQ(rows.size(), 10001u);
  EXPECT_EQ(rows[0].keyName, u"100000");
  EXPECT_EQ(rows[9999].keyName, u"109999");
  EXPECT_EQ(rows[9999].displayName, longName + u"&");
  EXPECT_EQ(rows.back().kind, RowKind::GetMore);
}

TEST_F(SiteListTest, IconsComeFromTheCacheAndJunkGivesNone) {
  AddWisplet(u"0123456789abcdef0123456789abcdef", u"Icon", u"i.test");
  AddWisplet(u"1123456789abcdef0123456789abcdef", u"Junk", u"j.test");
  AddWisplet(u"2123456789abcdef0123456789abcdef", u"Missing", u"m.test");
  WriteIconFile(u"0123456789abcdef0123456789abcdef", "ICON and the rest");
  // The length is passed because the text begins with a zero byte, where a plain C string would
  // end. Four escaped bytes and the seven letters of "garbage" make 11.
  WriteIconFile(u"1123456789abcdef0123456789abcdef", std::string("\0\0\1\0garbage", 11));
  const WispletRows rows = ReadWispletList(&icons_);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].icon);
  EXPECT_FALSE(rows[1].icon);
  EXPECT_FALSE(rows[2].icon);
  EXPECT_FALSE(rows[3].icon);
  // Rows are read in key order, so the first path asked for belongs to the key that starts with 0.
  EXPECT_EQ(icons_.asked[0], GetIconCachePath(u"0123456789abcdef0123456789abcdef"));
}

TEST_F(SiteListTest, KeyNamesThatCannotNameAFileAreNotLookedUpAsIcons) {
  // Written by hand into the store: such names must not lead the icon lookup out of the cache.
  for (const std::u16string& key : {std::u16string(u".."), std::u16string(u"."),
                                    std::u16string(u"a/../../b"), std::u16string(u"x\0y", 3)}) {
    // The last name is built with its length, 3, so that the zero character inside it survives;
    // without the length it would be just "x".
    EXPECT_FALSE(IsFileSafeKeyName(key)) << Utf16ToUtf8(key);
    EXPECT_EQ(RowIconPath(key), u"");
  }
  // The rule is about what can be a file name, not about the usual look of a key, so blanks and
  // non-hex letters pass.
  EXPECT_TRUE(IsFileSafeKeyName(u"not a hex name"));
  AddWisplet(u"..", u"Dots", u"d.test");
  AddWisplet(u"a/../../b", u"Slash", u"s.test");
  const WispletRows rows = ReadWispletList(&icons_);
  ASSERT_EQ(rows.size(), 3u);
  // Checks that the decoder was not even called. Missing icons alone would prove little, as a
  // lookup of a file that does not exist gives none either.
  EXPECT_TRUE(icons_.asked.empty());
  // The rows are still listed and can be deleted.
  WispletListItem row = rows[1];
  // A "." sorts before "a", so this is the row with slashes. Its removal leaves the ".." row and
  // the link row, hence the two below.
  EXPECT_TRUE(RunListCommand(ListCommand::Delete, row).refresh);
  EXPECT_EQ(ReadWispletList(nullptr).size(), 2u);
}

// Sets only the kind and the icon; the other fields keep their defaults, so rows made here differ
// in nothing else.
WispletListItem Row(bool icon, RowKind kind = RowKind::Wisplet) {
  WispletListItem row;
  row.kind = kind;
  if (icon) row.icon = std::make_shared<IIconImage>();
  return row;
}

TEST(SiteListPollTest, OnlyANewCountOrAGainedIconIsAChange) {
  // Differs from a plain row in three fields at once, none of which may count as a change.
  WispletListItem renamed = Row(false);
  renamed.displayName = u"new name";
  renamed.address = u"new.test";
  renamed.startup = true;
  struct Case {
    const char* what;
    WispletRows shown;
    WispletRows fresh;
    bool changed;
  };
  // The count is compared as well as the icons: "a row less" is a change because 2 rows became 1.
  // With equal counts only the step from no icon to an icon counts, so "an icon lost" is no change
  // and the shown row keeps its icon.
  const Case cases[] = {
      {"same",
       {Row(false), Row(true), Row(false, RowKind::GetMore)},
       {Row(false), Row(true), Row(false, RowKind::GetMore)},
       false},
      {"a row more",
       {Row(false), Row(false, RowKind::GetMore)},
       {Row(false), Row(false), Row(false, RowKind::GetMore)},
       true},
      {"a row less",
       {Row(true), Row(false, RowKind::GetMore)},
       {Row(false, RowKind::GetMore)},
       true},
      {"the key went away", {Row(false, RowKind::GetMore)}, {}, true},
      {"an icon gained",
       {Row(true), Row(false), Row(false, RowKind::GetMore)},
       {Row(true), Row(true), Row(false, RowKind::GetMore)},
       true},
      {"an icon lost",
       {Row(true), Row(false, RowKind::GetMore)},
       {Row(false), Row(false, RowKind::GetMore)},
       false},
      {"renamed, new address, start-up",
       {Row(false), Row(false, RowKind::GetMore)},
       {renamed, Row(false, RowKind::GetMore)},
       false},
      {"nothing at all", {}, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ListChanged(c.shown, c.fresh), c.changed) << c.what;
}

TEST(SiteListStyleTest, RowBackgrounds) {
  struct Case {
    size_t index;
    RowSelection selection;
    RowKind kind;
    Rgb colour;
  };
  // Even rows are white and odd rows light blue; a selected row has one colour whatever its index.
  // The link row stays white even at odd indexes and when selected, so its kind is decided before
  // stripe and selection.
  const Case cases[] = {
      {0, RowSelection::NotSelected, RowKind::Wisplet, {255, 255, 255}},
      {1, RowSelection::NotSelected, RowKind::Wisplet, {235, 246, 255}},
      {2, RowSelection::NotSelected, RowKind::Wisplet, {255, 255, 255}},
      {3, RowSelection::NotSelected, RowKind::Wisplet, {235, 246, 255}},
      {0, RowSelection::Selected, RowKind::Wisplet, {195, 217, 255}},
      {1, RowSelection::Selected, RowKind::Wisplet, {195, 217, 255}},
      {1, RowSelection::NotSelected, RowKind::GetMore, {255, 255, 255}},
      {3, RowSelection::Selected, RowKind::GetMore, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(RowBackground(c.index, c.selection, c.kind) == c.colour) << c.index;
  }
}

TEST(SiteListGalleryTest, GalleryNumberOfAnAddress) {
  const std::u16string host = u"svc.test:8080";
  struct Case {
    const char16_t* address;
    // An empty optional means that the address has no gallery number, which keeps it apart from
    // any number, negative ones included.
    std::optional<int> number;
  };
  // The prefix must match exactly from the first character, so a capital "W", a leading blank or
  // another host gives nothing. After it a blank and a sign may precede the digits, and reading
  // stops at the first other character: "12abc/x.wspbox" gives 12. At least one digit is needed,
  // and values outside the int range give nothing instead of wrapping. The lowest int is written
  // as a subtraction because 2147483648 by itself does not fit an int.
  const Case cases[] = {
      {u"wisplets://svc.test:8080/install-scripts/12/", 12},
      {u"wisplets://svc.test:8080/install-scripts/12", 12},
      {u"wisplets://svc.test:8080/install-scripts/12abc/x.wspbox", 12},
      {u"wisplets://svc.test:8080/install-scripts/-7/", -7},
      {u"wisplets://svc.test:8080/install-scripts/+7/", 7},
      {u"wisplets://svc.test:8080/install-scripts/ 5", 5},
      {u"wisplets://svc.test:8080/install-scripts/2147483647", 2147483647},
      {u"wisplets://svc.test:8080/install-scripts/-2147483648", -2147483647 - 1},
      {u"wisplets://svc.test:8080/install-scripts/2147483648", std::nullopt},
      {u"wisplets://svc.test:8080/install-scripts/99999999999999999999", std::nullopt},
      {u"wisplets://svc.test:8080/install-scripts/", std::nullopt},
      {u"wisplets://svc.test:8080/install-scripts/x12", std::nullopt},
      {u"wisplets://svc.test:8080/install-scripts/-", std::nullopt},
      {u"Wisplets://svc.test:8080/install-scripts/12", std::nullopt},
      {u"wisplets://other.test/install-scripts/12", std::nullopt},
      {u" wisplets://svc.test:8080/install-scripts/12", std::nullopt},
      {u"http://svc.test:8080/install-scripts/12", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GalleryNumber(c.address, host), c.number) << Utf16ToUtf8(c.address);
  }
}

TEST_F(SiteListTest, OpenStartsTheProgramWithTheAddressAsStored) {
  // Blanks and quotes are in the address to show that it reaches the shell as one text, neither
  // split nor escaped.
  AddWisplet(u"a1", u"A", u"http://a.test/ x \"y\"");
  WispletRows rows = ReadWispletList(nullptr);
  OpenWispletRow(rows[0]);
  // The direct call and the Open command must do the same, which is why the same address is
  // expected twice below.
  RunListCommand(ListCommand::Open, rows[0]);
  OpenWispletRow(rows[1]);  // the link row opens nothing
  EXPECT_EQ(shell_.launches,
            (std::vector<std::u16string>{u"http://a.test/ x \"y\"", u"http://a.test/ x \"y\""}));
  // No command acts on the link row.
  for (ListCommand command : {ListCommand::Open, ListCommand::Delete, ListCommand::RunAtStartup,
                              ListCommand::AboutWisplet, ListCommand::CreateDesktopShortcut}) {
    const ListCommandOutcome outcome = RunListCommand(command, rows[1]);
    EXPECT_FALSE(outcome.refresh);
    EXPECT_FALSE(outcome.message);
  }
  // Still the two launches from before the loop, so Open on the link row added none.
  EXPECT_EQ(shell_.launches.size(), 2u);
  EXPECT_TRUE(shell_.shortcuts.empty());
  EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(SiteListTest, StartupToggleStoresYesOrTheEmptyText) {
  AddWisplet(u"a1", u"A", u"a.test");
  registry_.SetString(std::u16string(kWisplets) + u"\\a1", u"startup", u"YES");
  WispletRows rows = ReadWispletList(nullptr);
  ASSERT_TRUE(rows[0].startup);
  // The command flips the flag in the row it is given as well as in the store, so the caller sees
  // the new state without reading the list again.
  RunListCommand(ListCommand::RunAtStartup, rows[0]);
  EXPECT_FALSE(rows[0].startup);
  // Switching off stores an empty text and does not remove the value, otherwise this would read
  // "<missing>". Switching on again writes "yes", so the earlier "YES" does not come back.
  EXPECT_EQ(Stored(u"a1", u"startup"), u"");
  RunListCommand(ListCommand::RunAtStartup, rows[0]);
  EXPECT_TRUE(rows[0].startup);
  EXPECT_EQ(Stored(u"a1", u"startup"), u"yes");
  // The poll does not show a changed flag by itself; the row keeps the one it flipped.
  EXPECT_FALSE(ListChanged(rows, ReadWispletList(nullptr)));
}

TEST_F(SiteListTest, DeleteRemovesTheWholeKeyButNotTheIconFile) {
  AddWisplet(u"a1", u"A", u"a.test");
  AddWisplet(u"b2", u"B", u"b.test");
  // Gives the key two levels of subkeys, as a delete that handles only a single level would leave
  // the Wisplet in the list.
  registry_.SetString(std::u16string(kWisplets) + u"\\a1\\deeper\\still", u"v", u"x");
  WriteIconFile(u"a1", "ICON");
  WispletRows rows = ReadWispletList(&icons_);
  const ListCommandOutcome outcome = RunListCommand(ListCommand::Delete, rows[0]);
  EXPECT_TRUE(outcome.refresh);
  EXPECT_FALSE(outcome.message);
  EXPECT_FALSE(registry_.KeyExists(std::u16string(kWisplets) + u"\\a1"));
  EXPECT_TRUE(registry_.KeyExists(std::u16string(kWisplets) + u"\\b2"));
  // The icon file outlives its Wisplet; the command changes the store only.
  EXPECT_TRUE(platform::PathExists(GetIconCachePath(u"a1")));
  const WispletRows fresh = ReadWispletList(nullptr);
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].keyName, u"b2");

  // A Wisplet another process deleted meanwhile still refreshes the list.
  EXPECT_TRUE(RunListCommand(ListCommand::Delete, rows[0]).refresh);
  // Without the store there is nothing to refresh from.
  registry_.broken = true;
  // A broken store differs from a key already gone: there the list is read again, here the rows on
  // screen are kept, because a new read would return none.
  EXPECT_FALSE(RunListCommand(ListCommand::Delete, rows[1]).refresh);
}

TEST_F(SiteListTest, DesktopShortcutStartsTheRowsAddressWithItsIcon) {
  AddWisplet(u"a1", u"My Site", u"http://a.test/ two words");
  // The slash makes this name unusable as a file name, which the second half of the test needs.
  AddWisplet(u"b2", u"a/b", u"http://b.test/");
  WispletRows rows = ReadWispletList(nullptr);
  RunListCommand(ListCommand::CreateDesktopShortcut, rows[0]);
  ASSERT_EQ(shell_.shortcuts.size(), 1u);
  const CFakeShell::Shortcut& link = shell_.shortcuts[0];
  EXPECT_EQ(link.target, platform::MakeAbsolutePath(GetModulePath()));
  // The whole address, blanks included, becomes the link's arguments without quotes, just as Open
  // passes it on.
  EXPECT_EQ(link.arguments, u"http://a.test/ two words");
  EXPECT_EQ(link.description, u"My Site");
  EXPECT_EQ(link.linkPath, DesktopShortcutPath(u"My Site"));
  // No icon file was written for this key, so the path is set without regard to whether the file
  // exists.
  EXPECT_EQ(link.iconPath, GetIconCachePath(u"a1"));
  // A name that cannot be a file name gives no shortcut and no message.
  shell_.shortcutResult = kShortcutFailed;
  const ListCommandOutcome outcome = RunListCommand(ListCommand::CreateDesktopShortcut, rows[1]);
  EXPECT_FALSE(outcome.message);
  EXPECT_EQ(shell_.shortcuts.size(), 1u);
}

TEST_F(SiteListTest, AboutOpensTheGalleryPageOrSaysItHasNone) {
  // Only the 12 is taken from this address; "anything" is dropped. The page opened is made of the
  // service host, that number and the row's display name, which goes in as it is, with its blanks
  // and "&".
  AddWisplet(u"a1", u"Mail & more", u"wisplets://svc.test:8080/install-scripts/12/anything");
  AddWisplet(u"b2", u"Plain", u"http://plain.test/");
  WispletRows rows = ReadWispletList(nullptr);
  EXPECT_FALSE(RunListCommand(ListCommand::AboutWisplet, rows[0]).message);
  EXPECT_EQ(shell_.opened,
            (std::vector<std::u16string>{u"http://svc.test:8080/scripts/12/Mail & more"}));
  const ListCommandOutcome outcome = RunListCommand(ListCommand::AboutWisplet, rows[1]);
  // An ASSERT, because the lines below read through the optional and must not run when it is
  // empty.
  ASSERT_TRUE(outcome.message);
  EXPECT_EQ(outcome.message->text,
            u"This Wisplet doesn't appear to be hosted on the WispletsHQ website,\nAnd so we "
            u"don't have any additional information about it");
  EXPECT_EQ(outcome.message->icon, MessageIcon::Information);
  // Still the one page from the first row: a row without a gallery number shows the message in
  // place of a page.
  EXPECT_EQ(shell_.opened.size(), 1u);
}

TEST_F(SiteListTest, WithoutServiceHostNothingIsOpened) {
  // Replaces the host set by the fixture with an empty one for this test.
  CScopedEnv off("WISPLETS_SERVICE_HOST", std::string());
  // The host part is empty on purpose: a prefix built from an empty host would match this address
  // and yield 12. The message expected below shows that a missing host is ruled out first.
  AddWisplet(u"a1", u"A", u"wisplets:///install-scripts/12/");
  WispletRows rows = ReadWispletList(nullptr);
  OpenGalleryFromList();
  EXPECT_TRUE(RunListCommand(ListCommand::AboutWisplet, rows[0]).message);
  EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(SiteListTest, TheLinkRowOpensTheListsGalleryPage) {
  OpenGalleryFromList();
  // Unlike the page of a single Wisplet, this address carries no number or name, only the mark
  // that the visit came from the list.
  EXPECT_EQ(shell_.opened,
            (std::vector<std::u16string>{u"http://svc.test:8080/scripts?src=client-list"}));
}

}  // namespace
}  // namespace wisplets
