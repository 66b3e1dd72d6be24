// The window program's settings store, which never waits for another process's lock: against
// real database files, with a second connection or process holding the write lock the way
// wisplets-reg, another Wisplet or a backup tool would. The registry contract holds for it both
// with the store free and with every change of the contract's tests waiting behind the lock,
// and what this process sees while the changes wait is exactly what the store holds once they
// are written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRunner.h"
#include "contract/RegistryContract.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "linux/store/SqliteRegistry.h"
#include "linux/store/WriteBehindRegistry.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

using testing::CScopedEnv;
using testing::CTempFolder;

using Clock = std::chrono::steady_clock;

// A connection of the test's own that takes the store's write lock, as another program would.
class CLocker {
 public:
  explicit CLocker(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_busy_timeout(db_, 10000);
  }
  ~CLocker() {
    Release();
    sqlite3_close_v2(db_);
  }
  CLocker(const CLocker&) = delete;
  CLocker& operator=(const CLocker&) = delete;

  bool Lock() { return Exec("BEGIN IMMEDIATE"); }
  void Release() {
    if (sqlite3_get_autocommit(db_) == 0) Exec("ROLLBACK");
  }
  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // The first column of the first row, as text.
  std::string Text(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      result = text != nullptr ? text : "";
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Creates the store's file and layout, as a first run of any program does.
void CreateStore(const std::string& path) {
  CSqliteRegistry registry(path, 2000);
  ASSERT_TRUE(registry.OpenRoot(RegRoot::CurrentUser));
}

std::optional<std::u16string> Text(IRegKey& key, const std::u16string& name) {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  if (!key.QueryValue(name, type, data) || type != RegType::String) return std::nullopt;
  return RegBytesToText(data);
}

bool SetText(IRegKey& key, const std::u16string& name, const std::u16string& text) {
  return key.SetValue(name, RegType::String, TextToRegBytes(text));
}

// What a fresh connection, another program, reads at `keyPath`; nullopt when the key or value
// is missing.
std::optional<std::u16string> StoredText(const std::string& store, const std::u16string& keyPath,
                                         const std::u16string& name) {
  CSqliteRegistry registry(store, 2000);
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  std::unique_ptr<IRegKey> key = root ? root->OpenSubKey(keyPath) : nullptr;
  return key ? Text(*key, name) : std::nullopt;
}

// A whole tree as names, types and bytes, in enumeration order.
struct CTree {
  std::vector<std::pair<std::u16string, std::vector<uint8_t>>> values;  // type first, then data
  std::vector<std::pair<std::u16string, CTree>> subKeys;
  bool operator==(const CTree& other) const {
    return values == other.values && subKeys == other.subKeys;
  }
};

CTree ReadTree(IRegKey& key) {
  CTree tree;
  std::vector<std::u16string> names;
  EXPECT_TRUE(key.EnumValueNames(names));
  for (const std::u16string& name : names) {
    RegType type = RegType::None;
    std::vector<uint8_t> data;
    EXPECT_TRUE(key.QueryValue(name, type, data)) << Utf16ToUtf8(name);
    data.insert(data.begin(), static_cast<uint8_t>(type));
    tree.values.emplace_back(name, std::move(data));
  }
  std::u16string name;
  for (uint32_t i = 0; key.EnumSubKey(i, 255, name); ++i) {
    std::unique_ptr<IRegKey> child = key.OpenSubKey(name);
    EXPECT_NE(child, nullptr) << Utf16ToUtf8(name);
    tree.subKeys.emplace_back(name, child ? ReadTree(*child) : CTree());
  }
  return tree;
}

CTree StoredTree(const std::string& store) {
  CSqliteRegistry registry(store, 2000);
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  return root ? ReadTree(*root) : CTree();
}

// The contract's store with nothing in its way.
class CWriteBehindTestStore {
 public:
  std::unique_ptr<IRegKey> CreateTestKey() {
    std::unique_ptr<IRegKey> root = registry_.OpenRoot(RegRoot::CurrentUser);
    return root ? root->CreateSubKey(u"Contract") : nullptr;
  }

 private:
  CTempFolder folder_;
  CWriteBehindRegistry registry_{folder_.str("store.sqlite3")};
};

// The contract's store while another connection holds the write lock for the whole test: every
// change waits, and every read answers from the store and the waiting changes together. At the
// end the lock goes, the changes are written, and the store must hold exactly what the test
// last saw.
class CLockedWriteBehindTestStore {
 public:
  CLockedWriteBehindTestStore() {
    CreateStore(path_);
    root_ = registry_.OpenRoot(RegRoot::CurrentUser);
    EXPECT_TRUE(locker_.Lock());
  }
  ~CLockedWriteBehindTestStore() {
    const CTree seen = root_ ? ReadTree(*root_) : CTree();
    EXPECT_EQ(StoredTree(path_), CTree()) << "nothing was written past the lock";
    locker_.Release();
    EXPECT_EQ(registry_.Flush(std::chrono::seconds(20)), 0u);
    EXPECT_TRUE(StoredTree(path_) == seen) << "the store holds what the process saw";
  }

  std::unique_ptr<IRegKey> CreateTestKey() {
    return root_ ? root_->CreateSubKey(u"Contract") : nullptr;
  }

 private:
  CTempFolder folder_;
  const std::string path_ = folder_.str("store.sqlite3");
  CWriteBehindRegistry registry_{path_};
  CLocker locker_{path_};
  std::unique_ptr<IRegKey> root_;
};

class StoreWriteBehindTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateStore(path_); }

  CTempFolder folder_;
  const std::string path_ = folder_.str("store.sqlite3");
};

TEST_F(StoreWriteBehindTest, ChangesWhileLockedReturnAtOnceAndReachTheStoreInOrder) {
  // A store that waited for the lock would wait a minute for each change here.
  CScopedEnv busy;
  busy.Set("WISPLETS_STORE_BUSY_MS", "60000");
  CWriteBehindRegistry registry(path_);
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  ASSERT_TRUE(root);
  std::unique_ptr<IRegKey> app = root->CreateSubKey(u"Software\\Veltrix\\Wisplets");
  ASSERT_TRUE(app);
  ASSERT_TRUE(SetText(*app, u"kept", u"before"));
  ASSERT_TRUE(SetText(*app, u"dropped", u"before"));

  CLocker locker(path_);
  ASSERT_TRUE(locker.Lock());
  const auto start = Clock::now();
  std::unique_ptr<IRegKey> site = app->CreateSubKey(u"Wisplets\\example.com");
  ASSERT_TRUE(site);
  EXPECT_TRUE(SetText(*site, u"values", u"first"));
  EXPECT_TRUE(SetText(*site, u"values", u"second"));  // the last write wins
  EXPECT_TRUE(SetText(*site, u"dim", u"1,2,3,4"));
  EXPECT_TRUE(app->DeleteValue(u"dropped"));
  EXPECT_FALSE(app->DeleteValue(u"dropped")) << "already gone for this process";
  EXPECT_FALSE(app->DeleteValue(u"never there"));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "no change waited for the lock";

  // This process sees its changes; another program sees the store as it was.
  EXPECT_EQ(Text(*site, u"values"), u"second");
  EXPECT_EQ(Text(*app->OpenSubKey(u"wisplets\\EXAMPLE.COM"), u"dim"), u"1,2,3,4");
  EXPECT_EQ(Text(*app, u"dropped"), std::nullopt);
  EXPECT_EQ(Text(*app, u"kept"), u"before");
  std::u16string name;
  ASSERT_TRUE(app->OpenSubKey(u"Wisplets")->EnumSubKey(0, 255, name));
  EXPECT_EQ(name, u"example.com");
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets\\Wisplets\\example.com", u"values"),
            std::nullopt);
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets", u"dropped"), u"before");

  locker.Release();
  ASSERT_EQ(registry.Flush(std::chrono::seconds(20)), 0u);
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets\\Wisplets\\example.com", u"values"),
            u"second");
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets\\Wisplets\\example.com", u"dim"),
            u"1,2,3,4");
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets", u"dropped"), std::nullopt);
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets", u"kept"), u"before");
  // Once the store is free again, changes are made at once.
  ASSERT_TRUE(SetText(*site, u"values", u"third"));
  EXPECT_EQ(StoredText(path_, u"Software\\Veltrix\\Wisplets\\Wisplets\\example.com", u"values"),
            u"third");
}

TEST_F(StoreWriteBehindTest, ChangesAfterADelayedOneWaitBehindItEvenWhenTheLockIsGone) {
  CWriteBehindRegistry registry(path_);
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  ASSERT_TRUE(root);
  std::unique_ptr<IRegKey> key = root->CreateSubKey(u"K");
  ASSERT_TRUE(key);
  {
    CLocker locker(path_);
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(SetText(*key, u"v", u"one"));
    ASSERT_TRUE(root->DeleteSubKeyTree(u"K"));
    // Made while the store is free again, but after the delete: it must come after it.
    locker.Release();
    std::unique_ptr<IRegKey> again = root->CreateSubKey(u"K");
    ASSERT_TRUE(again);
    ASSERT_TRUE(SetText(*again, u"v", u"two"));
    EXPECT_FALSE(SetText(*key, u"v", u"lost")) << "the old key is deleted";
  }
  ASSERT_EQ(registry.Flush(std::chrono::seconds(20)), 0u);
  EXPECT_EQ(StoredText(path_, u"K", u"v"), u"two");
}

TEST_F(StoreWriteBehindTest, FlushGivesUpAfterItsBoundAndTellsHowManyWait) {
  CWriteBehindRegistry registry(path_);
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  ASSERT_TRUE(root);
  CLocker locker(path_);
  ASSERT_TRUE(locker.Lock());
  ASSERT_TRUE(SetText(*root, u"a", u"x"));
  ASSERT_TRUE(SetText(*root, u"b", u"y"));
  ASSERT_TRUE(SetText(*root, u"a", u"z"));  // the same value again: still one change waiting
  const auto start = Clock::now();
  EXPECT_EQ(registry.Flush(std::chrono::milliseconds(300)), 2u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  // The changes stay queued: a later flush still writes them.
  locker.Release();
  EXPECT_EQ(registry.Flush(std::chrono::seconds(20)), 0u);
  EXPECT_EQ(StoredText(path_, u"", u"a"), u"z");
  EXPECT_EQ(StoredText(path_, u"", u"b"), u"y");
}

// A process killed while its changes wait loses exactly those: what it wrote before is in the
// store, and the store is whole.
TEST_F(StoreWriteBehindTest, AKilledProcessLosesOnlyTheChangesThatWaited) {
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char step = 0;
    CWriteBehindRegistry registry(path_);
    std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
    const bool wrote = root && SetText(*root, u"written", u"yes");
    if (write(toParent[1], wrote ? "1" : "0", 1) != 1 || read(toChild[0], &step, 1) != 1) {
      _exit(1);
    }
    // The parent holds the lock now.
    const bool kept = SetText(*root, u"waiting", u"yes") && SetText(*root, u"written", u"no");
    if (write(toParent[1], kept ? "1" : "0", 1) != 1) _exit(1);
    for (;;) pause();
  }
  char answer = 0;
  ASSERT_EQ(read(toParent[0], &answer, 1), 1);
  EXPECT_EQ(answer, '1');
  CLocker locker(path_);
  ASSERT_TRUE(locker.Lock());
  ASSERT_EQ(write(toChild[1], "go", 1), 1);
  ASSERT_EQ(read(toParent[0], &answer, 1), 1);
  EXPECT_EQ(answer, '1');
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  locker.Release();
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);

  EXPECT_EQ(StoredText(path_, u"", u"written"), u"yes");
  EXPECT_EQ(StoredText(path_, u"", u"waiting"), std::nullopt);
  EXPECT_EQ(CLocker(path_).Text("PRAGMA integrity_check"), "ok");
}

// The program's own end: a change made while another program holds the lock is written when
// the lock goes, before the process ends; while the lock stays, the program still ends, after
// the flush's bound, and says what it gave up.
TEST(StoreWriteBehindProgramTest, TheProgramWritesDelayedChangesBeforeItEnds) {
  testing::CProgramHome home;
  const std::string store = home.configHome() + "/Veltrix/Wisplets/store.sqlite3";
  std::filesystem::create_directories(home.configHome() + "/Veltrix/Wisplets");
  CreateStore(store);
  const std::string appKey = "HKCU\\Software\\Veltrix\\Wisplets";
  {
    CLocker locker(store);
    ASSERT_TRUE(locker.Lock());
    std::thread release([&locker] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      locker.Release();
    });
    // -install writes the machine's id, then ends.
    const testing::ProgramResult install = home.Run("wisplets", {"-install"});
    release.join();
    EXPECT_EQ(install.exitCode, 0) << install.err;
  }
  const testing::ProgramResult magic = home.Reg({"query", appKey, "/v", "magic"});
  EXPECT_EQ(magic.exitCode, 0) << magic.err;
  EXPECT_NE(magic.out.find("REG_SZ    {"), std::string::npos) << magic.out;

  // Held for good: the program gives the change up after its bound instead of hanging.
  ASSERT_EQ(home.Reg({"delete", appKey, "/v", "magic", "/f"}).exitCode, 0);
  CLocker locker(store);
  ASSERT_TRUE(locker.Lock());
  const testing::ProgramResult install = home.Run("wisplets", {"-install"}, 60);
  locker.Release();
  EXPECT_EQ(install.exitCode, 0) << install.err;
  EXPECT_NE(install.err.find("given up"), std::string::npos) << install.err;
  EXPECT_NE(install.err.find("\"magic\""), std::string::npos) << install.err;
  EXPECT_EQ(home.Reg({"query", appKey, "/v", "magic"}).exitCode, 1) << "nothing was written";
}

// A store that cannot be opened at all is told to the user once, on standard error, and
// logged with its path and the reason; the program goes on without settings.
TEST(StoreWriteBehindProgramTest, AStoreThatCannotBeOpenedIsToldOnce) {
  struct Case {
    const char* label;
    std::function<void(const std::string&)> spoil;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path); },
       "something other than a file"},
      {"not a database",
       [](const std::string& path) { std::ofstream(path) << std::string(4096, 'x'); },
       "not a database"},
      // Access rights do not stop root, who runs this case as a plain store.
      {"unreadable",
       [](const std::string& path) {
         std::ofstream(path).flush();
         std::filesystem::permissions(path, std::filesystem::perms::none);
       },
       "unable to open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (std::string(c.label) == "unreadable" && geteuid() == 0) continue;
    testing::CProgramHome home;
    const std::string folder = home.configHome() + "/Veltrix/Wisplets";
    std::filesystem::create_directories(folder);
    c.spoil(folder + "/store.sqlite3");
    // -install opens the store more than once (the machine id, the service host setting).
    const testing::ProgramResult install = home.Run("wisplets", {"-install"});
    const std::string told = "wisplets: the settings store " + folder + "/store.sqlite3";
    const size_t first = install.err.find(told);
    ASSERT_NE(first, std::string::npos) << install.err;
    EXPECT_EQ(install.err.find(told, first + 1), std::string::npos) << "once: " << install.err;
    EXPECT_NE(install.err.find(c.reason), std::string::npos) << install.err;
    EXPECT_NE(install.err.find("Cannot open the settings store"), std::string::npos)
        << "the log too: " << install.err;
  }
}

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(WriteBehindRegistryContract, RegistryContract,
                               CWriteBehindTestStore);
INSTANTIATE_TYPED_TEST_SUITE_P(WriteBehindRegistryContract, RegistryNameOrderContract,
                               CWriteBehindTestStore);
INSTANTIATE_TYPED_TEST_SUITE_P(LockedWriteBehindRegistryContract, RegistryContract,
                               CLockedWriteBehindTestStore);
INSTANTIATE_TYPED_TEST_SUITE_P(LockedWriteBehindRegistryContract, RegistryNameOrderContract,
                               CLockedWriteBehindTestStore);
}  // namespace contract
}  // namespace wisplets
