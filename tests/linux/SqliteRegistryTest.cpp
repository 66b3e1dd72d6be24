// The SQLite settings store against real database files: the registry contract (shared with the
// other stores, tests/contract/RegistryContract.h), and what is this store's own: its files,
// connections, damaged and locked stores, and many processes sharing one store.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contract/RegistryContract.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "linux/store/SqliteRegistry.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

using testing::CScopedEnv;
using testing::CTempFolder;

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. A missing file
// gives -1, which equals no real mode, so a comparison with an expected mode fails.
int ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A connection of the test's own, to look at the file the way another program would.
class CRawDatabase {
 public:
  // SQLite normally hands out a handle even when opening fails, and it has to be closed all the
  // same. The result is not checked here: a failed open shows up as a failing Exec or an empty
  // Text. A missing file is created.
  explicit CRawDatabase(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~CRawDatabase() { sqlite3_close_v2(db_); }
  CRawDatabase(const CRawDatabase&) = delete;
  CRawDatabase& operator=(const CRawDatabase&) = delete;

  bool Exec(const std::string& sql) {
    // Runs all statements in the text in order and stops at the first error. A transaction begun
    // here stays open on this connection until a later Exec ends it or the destructor closes the
    // connection, which is how the lock tests hold a lock.
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // The first column of the first row, as text; nullopt on an error or no row.
  std::optional<std::string> Text(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::optional<std::string> result;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // The text belongs to the statement, so it is copied before sqlite3_finalize. An SQL NULL
      // becomes an empty string, which keeps it apart from nullopt for no row.
      result = text ? text : "";
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Rows that point at keys that do not exist: what a faulty delete would leave behind.
void ExpectNoOrphans(const std::string& path) {
  // The counts are compared as text. A query that fails, for example because a table is missing,
  // gives nullopt, which is not "0", so that fails the check as well.
  CRawDatabase raw(path);
  EXPECT_EQ(raw.Text("SELECT count(*) FROM vals WHERE key NOT IN (SELECT id FROM keys)"), "0");
  EXPECT_EQ(raw.Text("SELECT count(*) FROM keys WHERE parent IS NOT NULL AND parent NOT IN "
                     "(SELECT id FROM keys)"),
            "0");
  EXPECT_EQ(raw.Text("PRAGMA integrity_check"), "ok");
}

std::vector<std::u16string> SubKeys(IRegKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  // Stops at the first index that is refused. A key that has been deleted therefore gives an empty
  // list, just like a key without subkeys.
  for (uint32_t i = 0; key.EnumSubKey(i, 255, name); ++i) names.push_back(name);
  return names;
}

std::optional<std::vector<uint8_t>> Value(IRegKey& key, const std::u16string& name) {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  // nullopt means that the query failed; a value that exists with no bytes comes back as an empty
  // vector.
  if (!key.QueryValue(name, type, data)) return std::nullopt;
  return data;
}

// Runs `work(i)` in `count` child processes that start together, and returns their exit
// statuses. The children open stores of their own: no connection may cross a fork, so the
// caller must hold none open.
std::vector<int> RunInChildren(int count, const std::function<int(int)>& work) {
  // The pipe is a starting gate. Nothing is ever written to it; a read on it blocks as long as
  // some process holds the write end open, and returns 0 once the last copy is closed.
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child inherited a copy of the write end. If it kept that copy, its own read below
      // would never end.
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) > 0) {
      }
      // _exit skips the destructors and exit handlers that the child inherited from the test
      // process. The cap is needed because an exit status has eight bits: 256 failures would
      // otherwise come out as 0, a success.
      _exit(std::min(work(i), 100));
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate: every child's read ends now
  std::vector<int> statuses;
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // 255 marks a child that did not exit normally, such as one that crashed. It cannot be
    // mistaken for a failure count, since those end at 100.
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 255);
  }
  return statuses;
}

// A store of its own in a temporary folder, for the registry contract.
class CSqliteTestStore {
 public:
  std::unique_ptr<IRegKey> CreateTestKey() {
    // Any step that fails gives a null key, so the caller has to check the result before it uses
    // it.
    std::unique_ptr<IRegKey> root = registry_.OpenRoot(RegRoot::CurrentUser);
    return root ? root->CreateSubKey(u"Contract") : nullptr;
  }

 private:
  // Declared before the registry because the registry's initializer takes its path from the
  // folder, and because members are destroyed in reverse order: the registry goes first, then the
  // folder.
  CTempFolder folder_;
  CSqliteRegistry registry_{folder_.str("store.sqlite3"), 2000};
};

class SqliteRegistryTest : public ::testing::Test {
 protected:
  std::string StorePath() const { return folder_.str() + "/store.sqlite3"; }

  CSqliteRegistry& Registry() {
    // Created on first use, so that a test can work on the path before any connection exists.
    // After CloseRegistry the next call makes a new registry on the same file, which is how tests
    // check what really reached the disk.
    if (!registry_) registry_ = std::make_unique<CSqliteRegistry>(StorePath(), 2000);
    return *registry_;
  }
  std::unique_ptr<IRegKey> Root() { return Registry().OpenRoot(RegRoot::CurrentUser); }
  void CloseRegistry() { registry_.reset(); }

  // The folder comes first so that it is destroyed after the registry that keeps its file there.
  CTempFolder folder_;
  std::unique_ptr<CSqliteRegistry> registry_;
};

TEST_F(SqliteRegistryTest, ValuesKeepTheirTypeAndBytesAcrossConnections) {
  // Three mebibytes and 7 bytes, so the length is not a round number of database pages. i * 131
  // alone would repeat every 256 bytes; the i >> 9 term changes the pattern between neighbouring
  // 512-byte blocks: byte 0 is 0 and byte 512 is 1.
  std::vector<uint8_t> big(3 * 1024 * 1024 + 7);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  struct Case {
    std::u16string name;
    RegType type;
    std::vector<uint8_t> data;
  };
  const std::vector<Case> cases = {
      {u"url", RegType::String, TextToRegBytes(u"http://example.test/")},
      {u"", RegType::String, TextToRegBytes(u"the default value")},
      {u"last_update_check", RegType::Dword, {0x78, 0x56, 0x34, 0x12}},
      {u"empty", RegType::Binary, {}},
      {u"nuls", RegType::Binary, {0, 0, 1, 0}},
      {u"big", RegType::Binary, big},
      {u"odd type", static_cast<RegType>(7), Bytes("a\0b\0\0\0")},
  };
  {
    // The block drops the key handle before the registry is closed. A handle goes on working after
    // its registry object is gone, so one left alive could keep the first connection in play.
    std::unique_ptr<IRegKey> key = Root()->CreateSubKey(u"Software\\Veltrix\\Wisplets");
    ASSERT_TRUE(key);
    for (const Case& c : cases) ASSERT_TRUE(key->SetValue(c.name, c.type, c.data));
  }
  CloseRegistry();

  std::unique_ptr<IRegKey> key = Root()->OpenSubKey(u"Software\\Veltrix\\Wisplets");
  ASSERT_TRUE(key);
  for (const Case& c : cases) {
    RegType type = RegType::None;
    // Filled beforehand so that the "empty" case proves something: the query has to clear old
    // content, not just leave the vector alone.
    std::vector<uint8_t> data = {9, 9};
    ASSERT_TRUE(key->QueryValue(c.name, type, data)) << Utf16ToUtf8(c.name);
    EXPECT_EQ(type, c.type) << Utf16ToUtf8(c.name);
    EXPECT_TRUE(data == c.data) << Utf16ToUtf8(c.name);
  }
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  EXPECT_FALSE(key->QueryValue(u"missing", type, data));
}

// An index names the subkey at that place in the order as it is when asked, also when keys
// came or went since the last index was asked for, through this connection or another one.
TEST_F(SqliteRegistryTest, EnumerationByIndexSeesChangesBetweenCalls) {
  std::unique_ptr<IRegKey> key = Root()->CreateSubKey(u"Wisplets");
  ASSERT_TRUE(key);
  for (const char16_t* name : {u"b", u"d", u"f", u"h"}) ASSERT_TRUE(key->CreateSubKey(name));
  // A second registry on the same file has a connection of its own and stands for another program.
  // It must see the keys created above, which shows that they were committed.
  CSqliteRegistry other(StorePath(), 2000);
  std::unique_ptr<IRegKey> otherKey = other.OpenRoot(RegRoot::CurrentUser)->OpenSubKey(u"Wisplets");
  ASSERT_TRUE(otherKey);

  std::u16string name;
  ASSERT_TRUE(key->EnumSubKey(0, 255, name));
  ASSERT_TRUE(key->EnumSubKey(1, 255, name));
  EXPECT_EQ(name, u"d");
  ASSERT_TRUE(key->CreateSubKey(u"a"));  // this connection: a, b, d, f, h
  // Before the insertion index 2 was f. The new a moves everything up by one, so a position
  // remembered from the calls above would give the wrong name here.
  ASSERT_TRUE(key->EnumSubKey(2, 255, name));
  EXPECT_EQ(name, u"d");
  ASSERT_TRUE(otherKey->DeleteSubKey(u"b"));  // another connection: a, d, f, h
  // Removing b moves the rest down again: a, d, f, h puts h at 3 and leaves nothing at 4.
  ASSERT_TRUE(key->EnumSubKey(3, 255, name));
  EXPECT_EQ(name, u"h");
  EXPECT_FALSE(key->EnumSubKey(4, 255, name));
  // Asked out of order, and again in order to the end.
  ASSERT_TRUE(key->EnumSubKey(1, 255, name));
  EXPECT_EQ(name, u"d");
  EXPECT_EQ(SubKeys(*key), (std::vector<std::u16string>{u"a", u"d", u"f", u"h"}));
  // Another key's enumeration in between does not disturb this one.
  ASSERT_TRUE(key->EnumSubKey(0, 255, name));
  std::unique_ptr<IRegKey> inner = key->OpenSubKey(u"f");
  // Both the new key and the enumeration inside f come between index 0 and index 1 of the outer
  // key, which must still answer from its own subkeys.
  ASSERT_TRUE(inner->CreateSubKey(u"z"));
  ASSERT_TRUE(inner->EnumSubKey(0, 255, name));
  ASSERT_TRUE(key->EnumSubKey(1, 255, name));
  EXPECT_EQ(name, u"d");
}

TEST_F(SqliteRegistryTest, EmptyComponentsOfAPathAreIgnored) {
  std::unique_ptr<IRegKey> root = Root();
  ASSERT_TRUE(root);
  // The leading, doubled and trailing separators give empty components. If they were kept, the
  // root would have a child with an empty name instead of only the one key expected below.
  std::unique_ptr<IRegKey> deep = root->CreateSubKey(u"\\Software\\\\Veltrix\\Wisplets\\");
  ASSERT_TRUE(deep);
  ASSERT_TRUE(deep->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  EXPECT_EQ(SubKeys(*root), std::vector<std::u16string>{u"Software"});
  std::unique_ptr<IRegKey> same = root->OpenSubKey(u"Software\\Veltrix\\Wisplets");
  ASSERT_TRUE(same);
  EXPECT_TRUE(Value(*same, u"v"));
  // A path without components means the key itself, so creating and opening it succeed.
  EXPECT_TRUE(same->CreateSubKey(u"\\"));
  EXPECT_TRUE(same->OpenSubKey(u"\\\\"));
  EXPECT_FALSE(root->DeleteSubKey(u"\\")) << "a path of no components is the key itself";
  // Taken literally, this would delete everything below the root; the last check shows that the
  // tree is still there.
  EXPECT_FALSE(root->DeleteSubKeyTree(u"\\\\"));
  EXPECT_TRUE(root->OpenSubKey(u"Software"));
}

// The Windows registry also folds letters beyond ASCII; this store folds ASCII letters only, as
// the NOCASE collation of its layout does.
TEST_F(SqliteRegistryTest, OnlyAsciiLettersFoldInNames) {
  std::unique_ptr<IRegKey> key = Root()->CreateSubKey(u"K");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->CreateSubKey(u"\u00c4rger"));
  ASSERT_TRUE(key->CreateSubKey(u"\u00e4rger"));
  // The two names differ only in the case of their first letter, which is not ASCII, so they are
  // two keys.
  EXPECT_EQ(SubKeys(*key).size(), 2u);
  // Finds the first of the two: the first letter matches exactly and the remaining ASCII letters
  // match regardless of case.
  EXPECT_TRUE(key->OpenSubKey(u"\u00c4RGER"));
}

// The Windows store refuses names that hold a NUL; this one ends them at the first NUL.
TEST_F(SqliteRegistryTest, NamesEndAtTheirFirstNul) {
  // The length is passed because the literal alone would end at its NUL: k, the NUL and the six
  // letters of "hidden" make 8.
  std::unique_ptr<IRegKey> key = Root()->CreateSubKey(std::u16string(u"k\0hidden", 8));
  ASSERT_TRUE(key);
  EXPECT_TRUE(Root()->OpenSubKey(u"k"));
  ASSERT_TRUE(key->SetValue(std::u16string(u"a\0b", 3), RegType::String, TextToRegBytes(u"x")));
  EXPECT_TRUE(Value(*key, u"a"));
}

// Deleting keys removes their rows and their values' rows, and nothing else.
TEST_F(SqliteRegistryTest, DeletesLeaveNoRowsBehind) {
  std::unique_ptr<IRegKey> root = Root();
  std::unique_ptr<IRegKey> wisplets = root->CreateSubKey(u"Software\\Veltrix\\Wisplets");
  for (const char16_t* path :
       {u"Wisplets\\a\\x", u"Wisplets\\a\\y\\z", u"Wisplets\\b", u"P\\child"}) {
    std::unique_ptr<IRegKey> key = wisplets->CreateSubKey(path);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->SetValue(u"url", RegType::String, TextToRegBytes(path)));
  }
  ASSERT_TRUE(wisplets->SetValue(u"magic", RegType::String, TextToRegBytes(u"{id}")));
  // The capital A matches the key a, and the whole branch goes: a, x, y and z with the two values
  // in it.
  EXPECT_TRUE(wisplets->DeleteSubKeyTree(u"Wisplets\\A"));
  // A key that still has a child is refused by the single delete, so P can go only after its child
  // has gone.
  EXPECT_FALSE(wisplets->DeleteSubKey(u"P"));
  EXPECT_TRUE(wisplets->DeleteSubKey(u"P\\child"));
  EXPECT_TRUE(wisplets->DeleteSubKey(u"P"));
  ExpectNoOrphans(StorePath());
  CRawDatabase raw(StorePath());
  // Five values were set. The branch a took two and P's child took one, which leaves two.
  EXPECT_EQ(raw.Text("SELECT count(*) FROM vals"), "2") << "b's url and the magic";
}

TEST_F(SqliteRegistryTest, VeryDeepTreesAreCreatedAndDeletedWhole) {
  // Deeper than SQLite's trigger depth, which a cascade of parent keys would run into.
  std::u16string path;
  // With "Deep" on top this makes a chain of 1501 keys, against SQLite's default trigger depth
  // limit of 1000. The separator at the end of the path is ignored.
  for (int i = 0; i < 1500; ++i) path += u"level\\";
  std::unique_ptr<IRegKey> root = Root();
  std::unique_ptr<IRegKey> bottom = root->CreateSubKey(u"Deep\\" + path);
  ASSERT_TRUE(bottom);
  ASSERT_TRUE(bottom->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  EXPECT_TRUE(root->DeleteSubKeyTree(u"Deep"));
  EXPECT_FALSE(root->OpenSubKey(u"Deep"));
  // The handle to the lowest key is still alive, but its row is gone, so reading through it has to
  // fail.
  EXPECT_FALSE(Value(*bottom, u"v"));
  ExpectNoOrphans(StorePath());
  CRawDatabase raw(StorePath());
  EXPECT_EQ(raw.Text("SELECT count(*) FROM keys"), "1") << "only the root is left";
}

TEST_F(SqliteRegistryTest, HandlesToKeysThatAnotherConnectionDeletedFailQuietly) {
  std::unique_ptr<IRegKey> root = Root();
  std::unique_ptr<IRegKey> key = root->CreateSubKey(u"Wisplets\\abc");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetValue(u"url", RegType::String, TextToRegBytes(u"http://a/")));
  ASSERT_TRUE(key->CreateSubKey(u"child"));

  // The keys are deleted through this connection, so the first registry is not told about it and
  // has to find out from the database.
  CSqliteRegistry other(StorePath(), 2000);
  ASSERT_TRUE(
      other.OpenRoot(RegRoot::CurrentUser)->OpenSubKey(u"Wisplets")->DeleteSubKeyTree(u"abc"));

  RegType type = RegType::None;
  std::vector<uint8_t> data;
  std::vector<std::u16string> names;
  std::u16string name;
  EXPECT_FALSE(key->QueryValue(u"url", type, data));
  // A write through a stale handle must not add a value for the missing key; ExpectNoOrphans at
  // the end would find such a row.
  EXPECT_FALSE(key->SetValue(u"url", RegType::String, TextToRegBytes(u"lost")));
  EXPECT_FALSE(key->DeleteValue(u"url"));
  EXPECT_FALSE(key->EnumValueNames(names));
  EXPECT_FALSE(key->EnumSubKey(0, 255, name));
  EXPECT_FALSE(key->CreateSubKey(u"new"));
  // The empty path names the key itself, so even that fails once the key is gone.
  EXPECT_FALSE(key->OpenSubKey(u""));
  EXPECT_FALSE(key->DeleteSubKey(u"child"));
  EXPECT_FALSE(key->DeleteSubKeyTree(u"child"));

  // A new key of the same name is another key: the old handle does not reach it.
  std::unique_ptr<IRegKey> again =
      other.OpenRoot(RegRoot::CurrentUser)->CreateSubKey(u"Wisplets\\abc");
  ASSERT_TRUE(again);
  ASSERT_TRUE(again->SetValue(u"url", RegType::String, TextToRegBytes(u"http://b/")));
  // Shows that a handle stands for one particular key. A handle that looked its path up again, or
  // met a reused row id, would read the new key's value here.
  EXPECT_FALSE(key->QueryValue(u"url", type, data));
  EXPECT_FALSE(key->SetValue(u"url", RegType::String, TextToRegBytes(u"lost")));
  EXPECT_TRUE(Value(*again, u"url") == TextToRegBytes(u"http://b/"));
  ExpectNoOrphans(StorePath());
}

TEST_F(SqliteRegistryTest, KeysOutliveTheirRegistryObject) {
  std::unique_ptr<IRegKey> key = Root()->CreateSubKey(u"K");
  // Destroys the registry object while the key is alive. The key must keep what it needs of the
  // connection, since both calls below go through it.
  CloseRegistry();
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  EXPECT_TRUE(Value(*key, u"v"));
}

TEST_F(SqliteRegistryTest, CreatesItsFoldersAndAPrivateFileInWalMode) {
  const std::string folder = folder_.str() + "/one/two";
  const std::string path = folder + "/store.sqlite3";
  const int existingMode = ModeOf(folder_.str());
  // Under this mask, folders and files made with the usual modes would come out as 0755 and 0644.
  // The strict modes expected below must therefore come from the store and not from a strict mask
  // in the environment.
  const mode_t savedMask = umask(022);
  {
    CSqliteRegistry registry(path);
    std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->CreateSubKey(u"K")->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
    EXPECT_EQ(ModeOf(folder_.str() + "/one"), 0700);
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_EQ(ModeOf(path), 0600);
    // Has to be looked at while the registry is open, because SQLite normally removes the -wal
    // file when the last connection closes.
    EXPECT_EQ(ModeOf(path + "-wal"), 0600);
    CRawDatabase raw(path);
    EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  }
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(savedMask);
  EXPECT_EQ(ModeOf(folder_.str()), existingMode) << "an existing folder keeps its mode";
}

TEST_F(SqliteRegistryTest, DefaultPathFollowsXdgConfigHome) {
  struct Case {
    std::optional<std::string> config;
    std::optional<std::string> home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/cfg", "/home/u", "/cfg/Veltrix/Wisplets/store.sqlite3"},
      {"/cfg/", "/home/u", "/cfg/Veltrix/Wisplets/store.sqlite3"},
      {"relative/cfg", "/home/u", "/home/u/.config/Veltrix/Wisplets/store.sqlite3"},
      {"", "/home/u", "/home/u/.config/Veltrix/Wisplets/store.sqlite3"},
      {std::nullopt, "/home/u", "/home/u/.config/Veltrix/Wisplets/store.sqlite3"},
  };
  for (const Case& c : cases) {
    // nullopt stands for a variable that is not set. Unset, empty and relative values of
    // XDG_CONFIG_HOME all fall back to .config below HOME, and a slash at the end must not be
    // doubled in the result.
    CScopedEnv config("XDG_CONFIG_HOME", c.config);
    CScopedEnv home("HOME", c.home);
    EXPECT_EQ(CSqliteRegistry::DefaultDatabasePath(), c.expected) << c.config.value_or("(unset)");
  }

  // Set before OpenDefault so that the default store lands in the temporary folder and not in the
  // real user's settings.
  CScopedEnv config("XDG_CONFIG_HOME", folder_.str() + "/config");
  std::unique_ptr<IRegistry> registry = CSqliteRegistry::OpenDefault();
  ASSERT_TRUE(registry->OpenRoot(RegRoot::CurrentUser));
  EXPECT_EQ(ModeOf(folder_.str() + "/config/Veltrix/Wisplets/store.sqlite3"), 0600);
}

TEST_F(SqliteRegistryTest, BusyTimeOutComesFromTheEnvironment) {
  const std::vector<std::pair<std::optional<std::string>, int>> cases = {
      {std::nullopt, 5000}, {"250", 250}, {"0", 0},           {"", 5000},
      {"abc", 5000},        {"-5", 5000}, {"99999999", 5000}, {"12x", 5000},
  };
  for (const auto& [text, expected] : cases) {
    CScopedEnv busy("WISPLETS_STORE_BUSY_MS", text);
    // Zero is a valid setting and is kept. Text that is not wholly a number, a negative number and
    // one that is far too large give the default, not a clamped value or the leading digits: "12x"
    // is 5000, not 12.
    EXPECT_EQ(CSqliteRegistry::DefaultBusyTimeoutMs(), expected) << text.value_or("(unset)");
  }
}

TEST_F(SqliteRegistryTest, FilesThatAreNotAStoreAreRefusedAndLeftAlone) {
  std::string garbage(8192, '\0');
  // Letters only, long enough that the file is not refused just for being short.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>('a' + i % 26);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"short text", "hello"},
      {"long text", garbage},
      {"almost a header", std::string("SQLite format 2\0", 16) + garbage},
  };
  for (const auto& [label, content] : files) {
    const std::string path = folder_.str() + "/not-a-store";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the registry looks at the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    CSqliteRegistry registry(path, 100);
    EXPECT_FALSE(registry.OpenRoot(RegRoot::CurrentUser)) << label;
    // A failed open must not leave a half-open connection behind that a second call would take for
    // a usable one.
    EXPECT_FALSE(registry.OpenRoot(RegRoot::CurrentUser)) << label << ", second try";
    // Compares the bytes, because a refusal after writing to the file would already have damaged
    // somebody else's data.
    EXPECT_EQ(ReadFile(path), content) << label;
  }
}

TEST_F(SqliteRegistryTest, OtherDatabasesAndNewerLayoutsAreRefused) {
  const std::string foreign = folder_.str() + "/foreign.sqlite3";
  {
    CRawDatabase raw(foreign);
    // This is a valid SQLite file, so the refusal has to come from its content and not from its
    // header.
    ASSERT_TRUE(raw.Exec("CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')"));
  }
  EXPECT_FALSE(CSqliteRegistry(foreign, 100).OpenRoot(RegRoot::CurrentUser));
  // The one entry is the notes table. A higher count would mean that the store had added its own
  // tables before refusing.
  EXPECT_EQ(CRawDatabase(foreign).Text("SELECT count(*) FROM sqlite_master"), "1");

  ASSERT_TRUE(Root());
  CloseRegistry();
  // user_version is a number that SQLite keeps in the file header for the application. The store
  // just created opens again only as long as this number is one it knows, so changing nothing else
  // is enough to have it refused.
  ASSERT_TRUE(CRawDatabase(StorePath()).Exec("PRAGMA user_version = 2"));
  EXPECT_FALSE(Root());
}

TEST_F(SqliteRegistryTest, PlacesThatCannotHoldAStoreGiveANullRoot) {
  // The tests run as root, so a folder without write permission would not stop them; a
  // regular file where a folder should be stops everyone.
  const std::string file = folder_.str() + "/file";
  std::ofstream(file) << "x";
  // The two paths below the regular file cover a missing last component and a missing folder,
  // which the store would otherwise create.
  const std::vector<std::string> paths = {
      "", file + "/store.sqlite3", file + "/deeper/store.sqlite3",
      folder_.str(),  // a folder where the file should be
  };
  for (const std::string& path : paths) {
    CSqliteRegistry registry(path, 100);
    EXPECT_FALSE(registry.OpenRoot(RegRoot::CurrentUser)) << path;
  }
  EXPECT_EQ(ReadFile(file), "x");
  // A named pipe would block the first read for ever.
  const std::string fifo = folder_.str() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(CSqliteRegistry(fifo, 100).OpenRoot(RegRoot::CurrentUser));
}

TEST_F(SqliteRegistryTest, ALockedStoreFailsWritesAfterTheBusyTimeOut) {
  std::unique_ptr<IRegKey> key = Root()->CreateSubKey(u"K");
  ASSERT_TRUE(key->SetValue(u"v", RegType::String, TextToRegBytes(u"before")));
  // A second registry with a short time-out makes the refused writes below fail quickly; the
  // fixture's own registry waits 2000 ms.
  CSqliteRegistry registry(StorePath(), 100);
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  ASSERT_TRUE(root);
  std::unique_ptr<IRegKey> locked = root->OpenSubKey(u"K");
  ASSERT_TRUE(locked);

  CRawDatabase locker(StorePath());
  // The delete is never committed. In WAL mode this transaction keeps out other writers but not
  // readers, so the value must still be readable and must still be the old one.
  ASSERT_TRUE(locker.Exec("BEGIN EXCLUSIVE; DELETE FROM vals"));
  const auto start = std::chrono::steady_clock::now();
  // Readers go on in WAL mode and see the last committed state.
  EXPECT_TRUE(Value(*locked, u"v") == TextToRegBytes(u"before"));
  // Succeeds during the lock because K exists already: creating an existing key must not need the
  // write lock. Creating "New" below does need it and fails.
  EXPECT_TRUE(root->CreateSubKey(u"K"));
  EXPECT_FALSE(locked->SetValue(u"v", RegType::String, TextToRegBytes(u"during")));
  EXPECT_FALSE(locked->DeleteValue(u"v"));
  EXPECT_FALSE(root->CreateSubKey(u"New"));
  EXPECT_FALSE(root->DeleteSubKeyTree(u"K"));
  // Four refused writes at about 100 ms each should take well under a second. The limit is wide so
  // that a slow machine passes, and still catches a write that waits without end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  ASSERT_TRUE(locker.Exec("ROLLBACK"));
  // The same handle works again after the rollback, so a time-out must not leave its connection
  // inside a broken transaction.
  EXPECT_TRUE(locked->SetValue(u"v", RegType::String, TextToRegBytes(u"after")));
  EXPECT_TRUE(Value(*key, u"v") == TextToRegBytes(u"after"));
}

TEST_F(SqliteRegistryTest, AStoreHeldExclusivelyCannotBeOpenedUntilReleased) {
  ASSERT_TRUE(Root()->CreateSubKey(u"K")->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  // The locker below needs the file to itself, so the fixture's connection has to be closed first.
  CloseRegistry();
  // The same object is used for the refused tries and for the later success, which shows that a
  // failed open is not remembered.
  CSqliteRegistry fresh(StorePath(), 100);
  {
    // Another program that keeps the whole file to itself shuts out readers too.
    CRawDatabase locker(StorePath());
    // In exclusive locking mode SQLite keeps its locks after COMMIT until the connection closes,
    // so the store stays shut to the end of the block. The update writes the data back unchanged;
    // it is there to take the write lock.
    ASSERT_TRUE(
        locker.Exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                    "UPDATE vals SET data = data; COMMIT"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fresh.OpenRoot(RegRoot::CurrentUser));
    EXPECT_FALSE(fresh.OpenRoot(RegRoot::CurrentUser));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  // The next try opens the store.
  std::unique_ptr<IRegKey> root = fresh.OpenRoot(RegRoot::CurrentUser);
  ASSERT_TRUE(root);
  std::unique_ptr<IRegKey> key = root->OpenSubKey(u"K");
  ASSERT_TRUE(key);
  EXPECT_TRUE(Value(*key, u"v") == TextToRegBytes(u"x"));
  EXPECT_TRUE(key->SetValue(u"v", RegType::String, TextToRegBytes(u"y")));
}

TEST_F(SqliteRegistryTest, ThreadsShareOneStore) {
  // Fetched once before the threads start, because Registry() creates the object on first use
  // without a lock.
  CSqliteRegistry& registry = Registry();
  std::vector<std::thread> threads;
  // One counter for each thread, so counting needs no lock; the vector is not resized while they
  // run.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&registry, &failures, t] {
      for (int i = 0; i < 200; ++i) {
        std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
        std::unique_ptr<IRegKey> key =
            root ? root->CreateSubKey(u"T\\" + Utf8ToUtf16(std::to_string(t))) : nullptr;
        const std::vector<uint8_t> data = Bytes(std::to_string(i));
        RegType type = RegType::None;
        std::vector<uint8_t> read;
        // Each thread writes to a key of its own, so a read must return what that thread wrote
        // just before, even with the others using the same registry.
        if (!key || !key->SetValue(u"v", RegType::Binary, data) ||
            !key->QueryValue(u"v", type, read) || read != data) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_EQ(SubKeys(*Root()->OpenSubKey(u"T")).size(), 4u);
}

TEST_F(SqliteRegistryTest, ProcessesWritingAtOnceLoseNothingAndTheLastWriteWins) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 120;
  const std::string path = StorePath();  // not created yet: the processes race to create it
  const std::vector<int> statuses = RunInChildren(kProcesses, [&path](int child) {
    // Eight processes queue for SQLite's single write lock, so the wait is much longer than in the
    // other tests. A time-out here would be counted as a lost write.
    CSqliteRegistry registry(path, 10000);
    std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
    if (!root) return 99;
    int failures = 0;
    const std::string me = std::to_string(child);
    for (int round = 0; round < kRounds; ++round) {
      std::unique_ptr<IRegKey> shared =
          root->CreateSubKey(u"Software\\Veltrix\\Wisplets\\Wisplets\\shared");
      const std::u16string text = Utf8ToUtf16(me + ":" + std::to_string(round));
      // All processes fight over "last", while "p" and the child's number is written by one
      // process alone. The first shows who came last, the second that no process lost its own
      // final write.
      if (!shared || !shared->SetValue(u"last", RegType::String, TextToRegBytes(text)) ||
          !shared->SetValue(Utf8ToUtf16("p" + me), RegType::String, TextToRegBytes(text))) {
        ++failures;
      }
      // True for rounds 0, 10 and so on to 110, so each process adds 12 keys, with names such as
      // k3_40.
      if (round % 10 == 0 &&
          !root->CreateSubKey(Utf8ToUtf16("Software\\Veltrix\\Wisplets\\Wisplets\\k" + me + "_" +
                                          std::to_string(round)))) {
        ++failures;
      }
    }
    return failures;
  });
  EXPECT_EQ(statuses, std::vector<int>(kProcesses, 0));

  std::unique_ptr<IRegKey> wisplets = Root()->OpenSubKey(u"Software\\Veltrix\\Wisplets\\Wisplets");
  ASSERT_TRUE(wisplets);
  std::set<std::u16string> lastWrites;
  for (int child = 0; child < kProcesses; ++child) {
    // With 120 rounds the last text of child 0 is "0:119".
    const std::u16string last =
        Utf8ToUtf16(std::to_string(child) + ":" + std::to_string(kRounds - 1));
    lastWrites.insert(last);
    EXPECT_TRUE(Value(*wisplets->OpenSubKey(u"shared"), Utf8ToUtf16("p" + std::to_string(child))) ==
                TextToRegBytes(last));
  }
  // The write that came last of all was the final write of the process that made it.
  const std::optional<std::vector<uint8_t>> shared =
      Value(*wisplets->OpenSubKey(u"shared"), u"last");
  ASSERT_TRUE(shared);
  // A value from an earlier round, such as "3:57", would mean that an older write had replaced a
  // newer one, since process 3 wrote "last" again after it.
  EXPECT_EQ(lastWrites.count(RegBytesToText(*shared)), 1u) << Utf16ToUtf8(RegBytesToText(*shared));

  std::vector<std::u16string> keys = SubKeys(*wisplets);
  // The shared key plus 8 times 12 makes 97.
  EXPECT_EQ(keys.size(), 1u + kProcesses * (kRounds / 10));
  std::vector<std::u16string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  // The names consist of lower-case ASCII letters, digits and underscores, so a plain sort gives
  // the same order as one that ignores case.
  EXPECT_EQ(keys, sorted);
  // A set drops duplicates, so the sizes differ if two processes racing to create one key both
  // added a row for it.
  EXPECT_EQ(std::set<std::u16string>(keys.begin(), keys.end()).size(), keys.size());
  ExpectNoOrphans(StorePath());
}

TEST_F(SqliteRegistryTest, ReadersNeverSeeHalfAValue) {
  // Two writers put whole patterns of different lengths in one value, over and over; every
  // read must be one whole pattern.
  const std::vector<std::vector<uint8_t>> patterns = {
      std::vector<uint8_t>(1024 * 1024 + 1, 'A'), std::vector<uint8_t>(2 * 1024 * 1024 + 3, 'B')};
  {
    // The block closes this connection before the fork, as RunInChildren requires. The value is
    // set here so that the readers find a whole pattern even if they run before the first writer.
    CSqliteRegistry registry(StorePath());
    std::unique_ptr<IRegKey> key = registry.OpenRoot(RegRoot::CurrentUser)->CreateSubKey(u"Big");
    ASSERT_TRUE(key && key->SetValue(u"values", RegType::Binary, patterns[0]));
  }
  const std::string path = StorePath();
  const std::vector<int> statuses = RunInChildren(5, [&path, &patterns](int child) {
    CSqliteRegistry registry(path, 10000);
    std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
    std::unique_ptr<IRegKey> key = root ? root->OpenSubKey(u"Big") : nullptr;
    if (!key) return 99;
    int bad = 0;
    // Children 0 and 1 write the pattern of their own number; children 2 to 4 read.
    if (child < 2) {
      for (int i = 0; i < 30; ++i) {
        if (!key->SetValue(u"values", RegType::Binary, patterns[child])) ++bad;
      }
      return bad;
    }
    for (int i = 0; i < 120; ++i) {
      RegType type = RegType::None;
      std::vector<uint8_t> data;
      // The patterns differ in length as well as in bytes, so a value with the length of one and
      // any bytes of the other equals neither and is counted as bad.
      if (!key->QueryValue(u"values", type, data) || type != RegType::Binary ||
          (data != patterns[0] && data != patterns[1])) {
        ++bad;
      }
    }
    return bad;
  });
  EXPECT_EQ(statuses, std::vector<int>(5, 0));
}

}  // namespace

namespace contract {
// The shared suites reach this store through CSqliteTestStore, which hands them a key to work in.
// googletest expects the instantiation in the namespace where the suite is defined, hence the
// separate namespace block.
INSTANTIATE_TYPED_TEST_SUITE_P(SqliteRegistryContract, RegistryContract, CSqliteTestStore);
INSTANTIATE_TYPED_TEST_SUITE_P(SqliteRegistryContract, RegistryNameOrderContract, CSqliteTestStore);
}  // namespace contract
}  // namespace wisplets
