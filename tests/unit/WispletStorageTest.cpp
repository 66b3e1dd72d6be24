// Which storage a Wisplet uses, the upgrade that keeps earlier Wisplets on the shared one, and
// the manager's commands on storage, against the fake store and a private home's real folders.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/PrivateHome.h"
#include "manager/ListCommands.h"
#include "manager/WispletList.h"
#include "model/Utf.h"
#include "model/WispletStorage.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Registration.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;

constexpr char16_t kWisplets[] = u"Software\\Veltrix\\Wisplets\\Wisplets";
// Key names are MD5s in hexadecimal, as the program makes them.
const std::u16string kA(32, u'a');
const std::u16string kB(32, u'b');
const std::u16string kC(32, u'c');

// Records the launchers removed.
class CRecordingRegistration : public IRegistration {
 public:
  int Register(std::u16string&) override { return 0; }
  int Unregister(std::u16string&) override { return 0; }
  bool RemoveWispletLauncher(const std::u16string& keyName) override {
    removed.push_back(keyName);
    return true;
  }
  std::vector<std::u16string> removed;
};

class WispletStorageTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.registry = &registry_;
    services.registration = &registration_;
    return services;
  }
  void AddWisplet(const std::u16string& key, const std::u16string& name = u"W") {
    registry_.SetString(std::u16string(kWisplets) + u"\\" + key, u"name", name);
  }
  void SetStorage(const std::u16string& key, const std::u16string& value) {
    registry_.SetString(std::u16string(kWisplets) + u"\\" + key, kStorageValue, value);
  }
  std::u16string Stored(const std::u16string& key) {
    std::u16string text;
    if (!registry_.GetString(std::u16string(kWisplets) + u"\\" + key, kStorageValue, text)) {
      return u"<missing>";
    }
    return text;
  }
  WispletListItem Row(const std::u16string& key) {
    WispletListItem row;
    row.keyName = key;
    row.displayName = u"Name " + key.substr(0, 1);
    return row;
  }
  // Fills a storage's folders with a file each, as the web view would.
  platform::StorageFolders Fill(const std::u16string& owner) {
    const platform::StorageFolders folders = platform::StorageFoldersOf(owner);
    EXPECT_FALSE(folders.data.empty());
    for (const std::u16string& folder : {folders.data, folders.cache}) {
      EXPECT_TRUE(platform::CreateFolders(folder));
      EXPECT_TRUE(platform::WriteWholeFile(platform::JoinPath(folder, u"cookies.sqlite"), "x",
                                           platform::FileAccess::OwnerOnly));
    }
    return folders;
  }

  testing::CPrivateHome home_;
  CFakeRegistry registry_;
  CRecordingRegistration registration_;
  CScopedServices services_{Make()};
};

TEST_F(WispletStorageTest, StorageValueNamesWhoseStorageIsUsed) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::u16string>> values;  // key name, "storage"
    std::u16string owner;                                           // of kA
  } cases[] = {
      {"missing value: own", {}, kA},
      {"empty value: own", {{kA, u""}}, kA},
      {"shared", {{kA, kSharedStorage}}, u""},
      {"another Wisplet", {{kA, kB}}, kB},
      {"another that names itself", {{kA, kB}, {kB, kB}}, kB},
      {"another on the shared one", {{kA, kB}, {kB, kSharedStorage}}, u""},
      {"itself", {{kA, kA}}, kA},
      {"a missing key", {{kA, std::u16string(32, u'd')}}, kA},
      {"a path, not a key name", {{kA, kB + u"\\x"}}, kA},
      {"a chain", {{kA, kB}, {kB, kC}}, kA},
      {"a loop", {{kA, kB}, {kB, kA}}, kA},
  };
  for (const Case& c : cases) {
    registry_.broken = false;
    for (const std::u16string& key : {kA, kB, kC}) {
      AddWisplet(key);
      registry_.SetString(std::u16string(kWisplets) + u"\\" + key, kStorageValue, u"");
    }
    for (const auto& [key, value] : c.values) SetStorage(key, value);
    EXPECT_EQ(ResolveStorageOwner(kA), c.owner) << c.what;
  }
  // A Wisplet not stored yet (its first start) has its own.
  EXPECT_EQ(ResolveStorageOwner(std::u16string(32, u'e')), std::u16string(32, u'e'));
}

TEST_F(WispletStorageTest, UpgradeKeepsEarlierWispletsOnTheSharedStorageOnce) {
  AddWisplet(kA);
  AddWisplet(kB);
  SetStorage(kB, kB);  // already chose
  KeepEarlierWispletsOnSharedStorage(true);
  EXPECT_EQ(Stored(kA), kSharedStorage);
  EXPECT_EQ(Stored(kB), kB);
  EXPECT_EQ(ResolveStorageOwner(kA), u"");
  // A Wisplet stored after the upgrade has its own storage, later starts leave it so.
  AddWisplet(kC);
  KeepEarlierWispletsOnSharedStorage(true);
  EXPECT_EQ(Stored(kC), u"<missing>");
  EXPECT_EQ(ResolveStorageOwner(kC), kC);
}

TEST_F(WispletStorageTest, UpgradeWithNothingKeptMarksNobody) {
  AddWisplet(kA);
  KeepEarlierWispletsOnSharedStorage(false);
  EXPECT_EQ(Stored(kA), u"<missing>");
  KeepEarlierWispletsOnSharedStorage(true);  // done once: a later shared folder changes nothing
  EXPECT_EQ(Stored(kA), u"<missing>");
}

TEST_F(WispletStorageTest, UpgradeThatCannotMarkIsTriedAgain) {
  AddWisplet(kA);
  registry_.broken = true;
  KeepEarlierWispletsOnSharedStorage(true);
  registry_.broken = false;
  EXPECT_EQ(Stored(kA), u"<missing>");
  KeepEarlierWispletsOnSharedStorage(true);
  EXPECT_EQ(Stored(kA), kSharedStorage);
}

TEST_F(WispletStorageTest, ChoosingAStorageNeverStoresAChain) {
  AddWisplet(kA);
  AddWisplet(kB);
  AddWisplet(kC);
  SetStorage(kC, kB);
  EXPECT_TRUE(SetWispletStorage(kA, kC));  // C uses B's: A gets B's too
  EXPECT_EQ(Stored(kA), kB);
  SetStorage(kB, kSharedStorage);
  EXPECT_TRUE(SetWispletStorage(kA, kB));
  EXPECT_EQ(Stored(kA), kSharedStorage);
  SetStorage(kA, u"");
  SetStorage(kC, kA);
  EXPECT_TRUE(SetWispletStorage(kA, kC));  // C uses A's: A keeps its own
  EXPECT_EQ(Stored(kA), u"");
  EXPECT_FALSE(SetWispletStorage(kA, std::u16string(32, u'd')));
  EXPECT_EQ(Stored(kA), u"");
}

TEST_F(WispletStorageTest, SubmenuOffersOwnersAndMarksTheOneInForce) {
  for (const std::u16string& key : {kA, kB, kC}) AddWisplet(key);
  SetStorage(kA, kB);
  SetStorage(kC, kB);
  WispletRows rows{Row(kA), Row(kB), Row(kC)};
  WispletListItem more;
  more.kind = RowKind::GetMore;
  rows.push_back(more);

  std::vector<StorageChoice> choices = StorageChoicesFor(rows[0], rows, false);
  ASSERT_EQ(choices.size(), 2u);  // own, B; C shares B's and is not offered
  EXPECT_EQ(choices[0].storage, u"");
  EXPECT_FALSE(choices[0].current);
  EXPECT_EQ(choices[1].storage, kB);
  EXPECT_EQ(choices[1].text, u"Name b");
  EXPECT_TRUE(choices[1].current);

  // B's storage is shared by others: it may only keep its own.
  choices = StorageChoicesFor(rows[1], rows, true);
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_TRUE(choices[0].current);

  // The earlier shared storage is offered when there is one.
  SetStorage(kA, u"");
  SetStorage(kC, u"");
  choices = StorageChoicesFor(rows[0], rows, true);
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[1].storage, kSharedStorage);
  EXPECT_TRUE(choices[0].current);

  ShareStorage(rows[0], kSharedStorage);
  EXPECT_EQ(Stored(kA), kSharedStorage);
  choices = StorageChoicesFor(rows[0], rows, false);
  ASSERT_GE(choices.size(), 2u);
  EXPECT_TRUE(choices[1].current) << "the storage in force is listed even without data";
}

TEST_F(WispletStorageTest, BothDeletesRemoveTheLauncherOfADeletedWisplet) {
  for (const ListCommand command : {ListCommand::Delete, ListCommand::DeleteWithData}) {
    registration_.removed.clear();
    AddWisplet(kA);
    WispletListItem row = Row(kA);
    EXPECT_TRUE(RunListCommand(command, row).refresh);
    EXPECT_EQ(registration_.removed, std::vector<std::u16string>{kA});
    // A Wisplet that could not be deleted keeps its launcher.
    registry_.broken = true;
    AddWisplet(kB);
    WispletListItem other = Row(kB);
    RunListCommand(command, other);
    registry_.broken = false;
    EXPECT_EQ(registration_.removed, std::vector<std::u16string>{kA});
  }
}

#ifndef _WIN32
TEST_F(WispletStorageTest, StorageFoldersAreNamedByKeyNamesOnly) {
  const platform::StorageFolders shared = platform::StorageFoldersOf(u"");
  EXPECT_EQ(shared.data, Utf8ToUtf16(home_.home()) + u"/.local/share/wisplets");
  EXPECT_EQ(shared.cache, Utf8ToUtf16(home_.home()) + u"/.cache/wisplets");
  EXPECT_EQ(platform::StorageFoldersOf(kA).data, shared.data + u"/" + kA);
  // Names written into the store by hand never reach WebKit's folders or outside.
  for (const char16_t* name : {u"storage", u"localstorage", u"..", u"../../x", u"a/b"}) {
    EXPECT_TRUE(platform::StorageFoldersOf(name).data.empty()) << Utf16ToUtf8(name);
    EXPECT_FALSE(platform::RemoveStorageFolders(name));
  }
  EXPECT_FALSE(platform::RemoveStorageFolders(u""));

  EXPECT_FALSE(platform::SharedStorageHoldsData());
  Fill(kA);
  EXPECT_FALSE(platform::SharedStorageHoldsData()) << "a Wisplet's own folder is not earlier data";
  Fill(u"");
  EXPECT_TRUE(platform::SharedStorageHoldsData());
}

TEST_F(WispletStorageTest, DeleteWithDataRemovesOnlyStorageNobodyElseUses) {
  for (const std::u16string& key : {kA, kB, kC}) AddWisplet(key);
  SetStorage(kC, kB);
  const platform::StorageFolders a = Fill(kA);
  const platform::StorageFolders b = Fill(kB);
  const platform::StorageFolders shared = Fill(u"");
  // A link inside goes, never what it points at.
  const std::u16string outside = Utf8ToUtf16(home_.home()) + u"/outside";
  ASSERT_TRUE(platform::WriteWholeFile(outside, "keep", platform::FileAccess::OwnerOnly));
  ASSERT_EQ(symlink(Utf16ToUtf8(outside).c_str(), Utf16ToUtf8(a.data + u"/link").c_str()), 0);

  WispletListItem rowA = Row(kA);
  ListCommandOutcome outcome = RunListCommand(ListCommand::DeleteWithData, rowA);
  EXPECT_TRUE(outcome.refresh);
  EXPECT_FALSE(outcome.message);
  EXPECT_FALSE(platform::PathExists(a.data));
  EXPECT_FALSE(platform::PathExists(a.cache));
  EXPECT_TRUE(platform::PathExists(outside));
  EXPECT_TRUE(platform::PathExists(shared.data + u"/cookies.sqlite"));

  // B's sign-ins are C's too: they stay, and the user is told.
  WispletListItem rowB = Row(kB);
  outcome = RunListCommand(ListCommand::DeleteWithData, rowB);
  EXPECT_TRUE(outcome.refresh);
  ASSERT_TRUE(outcome.message);
  EXPECT_EQ(outcome.message->text, kSignInsKeptText);
  EXPECT_TRUE(platform::PathExists(b.data + u"/cookies.sqlite"));

  // C uses another's storage and has none of its own to remove; the plain Delete keeps all.
  WispletListItem rowC = Row(kC);
  EXPECT_TRUE(RunListCommand(ListCommand::DeleteWithData, rowC).refresh);
  EXPECT_TRUE(platform::PathExists(b.data + u"/cookies.sqlite"));
  EXPECT_TRUE(platform::PathExists(shared.data + u"/cookies.sqlite"));
}
#endif

}  // namespace
}  // namespace wisplets
