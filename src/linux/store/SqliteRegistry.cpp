// The registry tree of the settings store, kept in one SQLite database.
//
// Stored layout. One database file, by default $XDG_CONFIG_HOME/Veltrix/Wisplets/store.sqlite3
// (XDG_CONFIG_HOME only when absolute, else ~/.config; platform/linux/XdgPaths.h). Missing folders
// are created with mode 0700 and the file with mode 0600. The database runs in WAL mode with
// synchronous=NORMAL and foreign keys on; PRAGMA user_version holds the layout's version, 1:
//
//   keys(id     INTEGER PRIMARY KEY AUTOINCREMENT,
//        parent INTEGER REFERENCES keys(id),
//        name   TEXT NOT NULL COLLATE NOCASE,
//        UNIQUE(parent, name))
//     One row per key. The row with id 1, no parent and the empty name is HKEY_CURRENT_USER;
//     every other row names its parent. Names are UTF-8 and compare without regard to ASCII
//     case (NOCASE), as registry names do. AUTOINCREMENT keeps ids from being reused, so a
//     handle to a deleted key can never reach a newer key that took its name.
//   index keys_order(parent, upper(name))
//     Subkeys enumerate in the registry's order, which compares names upper-cased: "_x" comes
//     after "Zeta" there, while NOCASE (lower-cased) would put it first.
//   vals(key  INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
//        name TEXT NOT NULL COLLATE NOCASE,
//        type INTEGER NOT NULL,
//        data BLOB NOT NULL,
//        PRIMARY KEY(key, name))
//     One row per value: its registry type (1 REG_SZ, 3 REG_BINARY, 4 REG_DWORD, ...) and its
//     bytes exactly as the registry holds them (REG_SZ: UTF-16LE with the terminating NUL;
//     REG_DWORD: four bytes, little-endian). The default value has the empty name.
//
// Every change is its own short transaction, so many processes can share the file: the last
// write of a value wins, and a reader sees a value either wholly old or wholly new.
#include "linux/store/SqliteRegistry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "model/Utf.h"
#include "platform/Log.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {
namespace {

constexpr sqlite3_int64 kRootId = 1;
constexpr int kLayoutVersion = 1;
constexpr int kDefaultBusyTimeoutMs = 5000;
constexpr long kMaxBusyTimeoutMs = 600000;

constexpr char kLayoutSql[] =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES keys(id),"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE INDEX keys_order ON keys(parent, upper(name));"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name));"
    "INSERT INTO keys(id, parent, name) VALUES(1, NULL, '');"
    "PRAGMA user_version = 1;";

// The statements the store prepares once per connection and keeps.
enum class Sql : size_t {
  FindChild,
  InsertChild,
  KeyExists,
  HasChildren,
  SubKeyAt,
  DeleteKey,
  DeleteTree,
  QueryValue,
  SetValue,
  DeleteValue,
  ValueNames,
  UserVersion,
  TableCount,
  Begin,
  BeginImmediate,
  Commit,
  Rollback,
  Count,
};

constexpr std::array<const char*, static_cast<size_t>(Sql::Count)> kSqlTexts = {
    "SELECT id FROM keys WHERE parent = ?1 AND name = ?2",
    "INSERT INTO keys(parent, name) VALUES(?1, ?2)",
    "SELECT 1 FROM keys WHERE id = ?1",
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY upper(name) LIMIT 1 OFFSET ?2",
    "DELETE FROM keys WHERE id = ?1",
    // One statement removes the whole subtree, so the parent references are checked once,
    // when no row of the subtree is left; the values go with their keys (ON DELETE CASCADE).
    "WITH RECURSIVE tree(id) AS ("
    "  SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM keys WHERE id IN tree",
    "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2",
    // An update keeps the stored spelling of the name, as the registry does.
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND name = ?2",
    "SELECT name FROM vals WHERE key = ?1 ORDER BY upper(name)",
    "PRAGMA user_version",
    "SELECT count(*) FROM sqlite_master",
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

// Names end at their first NUL, as they do for the registry's own calls.
std::string NameText(const std::u16string& name) {
  return Utf16ToUtf8(name.substr(0, name.find(u'\0')));
}

// The components of a key path; empty components are ignored.
std::vector<std::string> SplitKeyPath(const std::u16string& path) {
  const std::u16string whole = path.substr(0, path.find(u'\0'));
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t end = whole.find(u'\\', start);
    if (end == std::u16string::npos) end = whole.size();
    if (end > start) parts.push_back(Utf16ToUtf8(whole.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

// Creates every missing folder of `folder` with mode 0700, the mode the XDG base directory
// rules ask for. Existing folders keep their mode. On failure `why` says which folder failed.
bool MakeFolders(const std::string& folder, std::string& why) {
  if (folder.empty()) return true;
  size_t next = 0;
  while (next != std::string::npos) {
    next = folder.find('/', next + 1);
    const std::string prefix = folder.substr(0, next);
    if (prefix.empty() || IsDirectory(prefix)) continue;
    if (mkdir(prefix.c_str(), 0700) == 0) {
      // The umask may have taken bits away that the owner needs.
      chmod(prefix.c_str(), 0700);
      continue;
    }
    const int error = errno;
    if (error != EEXIST || !IsDirectory(prefix)) {
      why = "cannot create the folder " + prefix + ": " +
            (error == EEXIST ? std::string("something else has its name") : ErrorText(error));
      return false;
    }
  }
  if (IsDirectory(folder)) return true;
  why = "the folder " + folder + " went away while it was made";
  return false;
}

// Creates the database file, when it is missing, as an empty file that only its owner may
// read and write; SQLite gives the WAL and shared-memory files the same mode. An existing
// regular file is left as it is for SQLite to judge; anything else there (a folder, a named
// pipe that would block the first read for ever) is refused. On failure `why` says why.
bool PrepareDatabaseFile(const std::string& path, std::string& why) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), why)) {
    return false;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    why = error == EEXIST ? "something other than a file has its name" : ErrorText(error);
    return false;
  }
  // The umask may have taken bits away that the owner needs.
  fchmod(fd, 0600);
  close(fd);
  return true;
}

}  // namespace

// One connection to the database, shared by the registry object and every key opened through
// it. All use goes through its lock, so one store serves any number of threads.
class CSqliteStore {
 public:
  CSqliteStore(std::string path, int busyTimeoutMs)
      : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs) {}
  ~CSqliteStore() { Close(); }
  CSqliteStore(const CSqliteStore&) = delete;
  CSqliteStore& operator=(const CSqliteStore&) = delete;

  // Every use of the connection holds this lock.
  std::mutex& mutex() { return mutex_; }

  // Opens the connection if it is not open yet. The caller holds mutex().
  bool EnsureOpen() {
    if (db_ != nullptr) return true;
    if (Open()) return true;
    Close();
    return false;
  }

  sqlite3* db() const { return db_; }

  // The prepared statement, reset and unbound; null when it cannot be prepared.
  sqlite3_stmt* Statement(Sql which) {
    sqlite3_stmt*& statement = statements_[static_cast<size_t>(which)];
    if (statement == nullptr && db_ != nullptr) {
      if (sqlite3_prepare_v3(db_, kSqlTexts[static_cast<size_t>(which)], -1,
                             SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
      }
    }
    return statement;
  }

 private:
  bool Open();
  void ReportOpenFailure(const std::string& why);
  bool UseWal();
  bool EnsureLayout();
  void Close() {
    for (sqlite3_stmt*& statement : statements_) {
      sqlite3_finalize(statement);
      statement = nullptr;
    }
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  std::mutex mutex_;
  const std::string path_;
  const int busyTimeoutMs_;
  bool reportedFailure_ = false;
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, static_cast<size_t>(Sql::Count)> statements_{};
};

namespace {

enum class Step { Row, Done, Failed };

// One use of a cached statement: binds, steps, and resets it when it goes.
class CQuery {
 public:
  CQuery(CSqliteStore& store, Sql which) : statement_(store.Statement(which)) {}
  ~CQuery() {
    if (statement_ != nullptr) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  CQuery(const CQuery&) = delete;
  CQuery& operator=(const CQuery&) = delete;

  CQuery& Bind(int index, sqlite3_int64 value) {
    Check(statement_ != nullptr && sqlite3_bind_int64(statement_, index, value) == SQLITE_OK);
    return *this;
  }
  CQuery& Bind(int index, const std::string& text) {
    Check(statement_ != nullptr && sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                                       SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK);
    return *this;
  }
  CQuery& Bind(int index, const std::vector<uint8_t>& bytes) {
    // A null pointer would bind SQL NULL rather than an empty blob.
    static const uint8_t kNoBytes = 0;
    const void* data = bytes.empty() ? &kNoBytes : bytes.data();
    Check(statement_ != nullptr && sqlite3_bind_blob64(statement_, index, data, bytes.size(),
                                                       SQLITE_TRANSIENT) == SQLITE_OK);
    return *this;
  }

  Step Next() {
    if (statement_ == nullptr || !bound_) return Step::Failed;
    switch (sqlite3_step(statement_)) {
      case SQLITE_ROW:
        return Step::Row;
      case SQLITE_DONE:
        return Step::Done;
      default:
        return Step::Failed;
    }
  }
  // Runs a statement that returns no rows.
  bool Run() { return Next() == Step::Done; }

  sqlite3_int64 Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, sqlite3_column_bytes(statement_, column)) : std::string();
  }
  std::vector<uint8_t> Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    return data ? std::vector<uint8_t>(data, data + sqlite3_column_bytes(statement_, column))
                : std::vector<uint8_t>();
  }

 private:
  void Check(bool ok) { bound_ = bound_ && ok; }

  sqlite3_stmt* statement_;
  bool bound_ = true;
};

enum class TransactionKind { Read, Write };

// A transaction that rolls back unless it is committed. A write transaction takes the write
// lock at its start (BEGIN IMMEDIATE), so it waits out other writers with the busy time-out
// instead of failing half-way when it finds that another process wrote meanwhile.
class CTransaction {
 public:
  CTransaction(CSqliteStore& store, TransactionKind kind) : store_(store) {
    active_ =
        CQuery(store_, kind == TransactionKind::Write ? Sql::BeginImmediate : Sql::Begin).Run();
  }
  ~CTransaction() {
    if (active_) Rollback();
  }
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;

  bool active() const { return active_; }

  bool Commit() {
    if (!active_) return false;
    active_ = false;
    if (CQuery(store_, Sql::Commit).Run()) return true;
    Rollback();
    return false;
  }

 private:
  void Rollback() {
    // SQLite may have rolled back by itself after an I/O error.
    if (sqlite3_get_autocommit(store_.db()) == 0) CQuery(store_, Sql::Rollback).Run();
  }

  CSqliteStore& store_;
  bool active_ = false;
};

enum class Lookup { Found, Missing, Failed };

Lookup FindChild(CSqliteStore& store, sqlite3_int64 parent, const std::string& name,
                 sqlite3_int64& id) {
  CQuery query(store, Sql::FindChild);
  query.Bind(1, parent).Bind(2, name);
  switch (query.Next()) {
    case Step::Row:
      id = query.Int(0);
      return Lookup::Found;
    case Step::Done:
      return Lookup::Missing;
    default:
      return Lookup::Failed;
  }
}

Lookup KeyExists(CSqliteStore& store, sqlite3_int64 id) {
  CQuery query(store, Sql::KeyExists);
  query.Bind(1, id);
  switch (query.Next()) {
    case Step::Row:
      return Lookup::Found;
    case Step::Done:
      return Lookup::Missing;
    default:
      return Lookup::Failed;
  }
}

// Walks `parts` down from `start`. With no parts it checks that `start` still exists.
Lookup Resolve(CSqliteStore& store, sqlite3_int64 start, const std::vector<std::string>& parts,
               sqlite3_int64& id) {
  if (parts.empty()) {
    id = start;
    return KeyExists(store, start);
  }
  // Outside a transaction, one read transaction around the walk spares every step taking its
  // own snapshot of the database.
  std::optional<CTransaction> transaction;
  if (parts.size() > 1 && sqlite3_get_autocommit(store.db()) != 0) {
    transaction.emplace(store, TransactionKind::Read);
    if (!transaction->active()) return Lookup::Failed;
  }
  sqlite3_int64 current = start;
  for (const std::string& part : parts) {
    const Lookup found = FindChild(store, current, part, current);
    if (found != Lookup::Found) return found;
  }
  if (transaction && !transaction->Commit()) return Lookup::Failed;
  id = current;
  return Lookup::Found;
}

class CSqliteKey : public IRegKey {
 public:
  CSqliteKey(std::shared_ptr<CSqliteStore> store, sqlite3_int64 id)
      : store_(std::move(store)), id_(id) {}

  std::unique_ptr<IRegKey> CreateSubKey(const std::u16string& path) override {
    const std::vector<std::string> parts = SplitKeyPath(path);
    std::lock_guard<std::mutex> lock(store_->mutex());
    // Most keys exist already; finding them needs no write lock.
    sqlite3_int64 id = 0;
    const Lookup found = Resolve(*store_, id_, parts, id);
    if (found == Lookup::Found) return Key(id);
    if (found == Lookup::Failed || parts.empty()) return nullptr;

    CTransaction transaction(*store_, TransactionKind::Write);
    if (!transaction.active()) return nullptr;
    sqlite3_int64 current = id_;
    for (const std::string& part : parts) {
      const Lookup child = FindChild(*store_, current, part, current);
      if (child == Lookup::Failed) return nullptr;
      if (child == Lookup::Missing) {
        // The parent reference fails when another process deleted the parent meanwhile.
        CQuery insert(*store_, Sql::InsertChild);
        if (!insert.Bind(1, current).Bind(2, part).Run()) return nullptr;
        current = sqlite3_last_insert_rowid(store_->db());
      }
    }
    if (!transaction.Commit()) return nullptr;
    return Key(current);
  }

  std::unique_ptr<IRegKey> OpenSubKey(const std::u16string& path) override {
    const std::vector<std::string> parts = SplitKeyPath(path);
    std::lock_guard<std::mutex> lock(store_->mutex());
    sqlite3_int64 id = 0;
    if (Resolve(*store_, id_, parts, id) != Lookup::Found) return nullptr;
    return Key(id);
  }

  bool QueryValue(const std::u16string& name, RegType& type, std::vector<uint8_t>& data) override {
    const std::string valueName = NameText(name);
    std::lock_guard<std::mutex> lock(store_->mutex());
    CQuery query(*store_, Sql::QueryValue);
    query.Bind(1, id_).Bind(2, valueName);
    if (query.Next() != Step::Row) return false;
    type = static_cast<RegType>(static_cast<uint32_t>(query.Int(0)));
    data = query.Blob(1);
    return true;
  }

  bool SetValue(const std::u16string& name, RegType type,
                const std::vector<uint8_t>& data) override {
    const std::string valueName = NameText(name);
    std::lock_guard<std::mutex> lock(store_->mutex());
    // One statement is one transaction; the reference to the key fails when it was deleted.
    CQuery query(*store_, Sql::SetValue);
    query.Bind(1, id_)
        .Bind(2, valueName)
        .Bind(3, static_cast<sqlite3_int64>(static_cast<uint32_t>(type)))
        .Bind(4, data);
    return query.Run();
  }

  bool DeleteValue(const std::u16string& name) override {
    const std::string valueName = NameText(name);
    std::lock_guard<std::mutex> lock(store_->mutex());
    CQuery query(*store_, Sql::DeleteValue);
    return query.Bind(1, id_).Bind(2, valueName).Run() && sqlite3_changes(store_->db()) > 0;
  }

  bool EnumValueNames(std::vector<std::u16string>& names) override {
    std::lock_guard<std::mutex> lock(store_->mutex());
    CTransaction transaction(*store_, TransactionKind::Read);
    if (!transaction.active() || KeyExists(*store_, id_) != Lookup::Found) return false;
    std::vector<std::u16string> found;
    {
      CQuery query(*store_, Sql::ValueNames);
      query.Bind(1, id_);
      Step step;
      while ((step = query.Next()) == Step::Row) found.push_back(Utf8ToUtf16(query.Text(0)));
      if (step != Step::Done) return false;
    }
    if (!transaction.Commit()) return false;
    names = std::move(found);
    return true;
  }

  bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) override {
    std::lock_guard<std::mutex> lock(store_->mutex());
    CQuery query(*store_, Sql::SubKeyAt);
    query.Bind(1, id_).Bind(2, static_cast<sqlite3_int64>(index));
    if (query.Next() != Step::Row) return false;
    std::u16string found = Utf8ToUtf16(query.Text(0));
    if (found.size() > maxNameChars) return false;
    name = std::move(found);
    return true;
  }

  bool DeleteSubKey(const std::u16string& name) override {
    return DeleteBelow(name, Sql::DeleteKey, SubKeys::Refuse);
  }

  bool DeleteSubKeyTree(const std::u16string& name) override {
    return DeleteBelow(name, Sql::DeleteTree, SubKeys::DeleteToo);
  }

 private:
  enum class SubKeys { Refuse, DeleteToo };

  std::unique_ptr<IRegKey> Key(sqlite3_int64 id) const {
    return std::make_unique<CSqliteKey>(store_, id);
  }

  // Deletes the key at `path` below this one (never this key itself).
  bool DeleteBelow(const std::u16string& path, Sql statement, SubKeys subKeys) {
    const std::vector<std::string> parts = SplitKeyPath(path);
    if (parts.empty()) return false;
    std::lock_guard<std::mutex> lock(store_->mutex());
    CTransaction transaction(*store_, TransactionKind::Write);
    if (!transaction.active()) return false;
    sqlite3_int64 target = 0;
    if (Resolve(*store_, id_, parts, target) != Lookup::Found) return false;
    if (subKeys == SubKeys::Refuse) {
      CQuery children(*store_, Sql::HasChildren);
      if (children.Bind(1, target).Next() != Step::Done) return false;
    }
    {
      CQuery remove(*store_, statement);
      if (!remove.Bind(1, target).Run() || sqlite3_changes(store_->db()) == 0) return false;
    }
    return transaction.Commit();
  }

  std::shared_ptr<CSqliteStore> store_;
  const sqlite3_int64 id_;
};

}  // namespace

bool CSqliteStore::Open() {
  if (path_.empty()) {
    ReportOpenFailure("no home folder is known");
    return false;
  }
  std::string why;
  if (!PrepareDatabaseFile(path_, why)) {
    ReportOpenFailure(why);
    return false;
  }
  if (sqlite3_open_v2(path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    ReportOpenFailure(db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  if (!UseWal() || sqlite3_exec(db_, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON",
                                nullptr, nullptr, nullptr) != SQLITE_OK) {
    ReportOpenFailure(sqlite3_errmsg(db_));
    return false;
  }
  if (!EnsureLayout()) {
    // The layout check fails without an SQLite error when the file holds something else.
    const int code = sqlite3_errcode(db_);
    const bool sqliteFailed = code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
    ReportOpenFailure(sqliteFailed ? sqlite3_errmsg(db_)
                                   : "it holds another database or a newer layout of the store");
    return false;
  }
  if (reportedFailure_) Log(LogLevel::Info, "The settings store %s is open now", path_.c_str());
  reportedFailure_ = false;
  return true;
}

// A failed opening is tried again by every later use of the store, so only the first of a row
// of failures is a warning; the rest go to the debug log. SQLite's words name what failed and
// never hold a stored value.
void CSqliteStore::ReportOpenFailure(const std::string& why) {
  const LogLevel level = reportedFailure_ ? LogLevel::Debug : LogLevel::Warning;
  reportedFailure_ = true;
  Log(level, "Cannot open the settings store %s: %s", path_.empty() ? "(no path)" : path_.c_str(),
      why.c_str());
}

// WAL lets readers go on while another process writes. Switching a new database to it needs
// the exclusive lock, and SQLite answers "busy" at once, without waiting, when processes that
// open the new store together would deadlock over it; so the switch is tried again until the
// busy time-out has passed. When the mode cannot be changed at all (a file system without
// shared memory), the store goes on in its current mode.
bool CSqliteStore::UseWal() {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
  for (;;) {
    const int result = sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) return true;
    const int primary = result & 0xFF;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) ||
        std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool CSqliteStore::EnsureLayout() {
  auto readVersion = [this](sqlite3_int64& version) {
    CQuery query(*this, Sql::UserVersion);
    if (query.Next() != Step::Row) return false;
    version = query.Int(0);
    return true;
  };
  sqlite3_int64 version = 0;
  if (!readVersion(version)) return false;
  if (version == kLayoutVersion) return true;
  // A later layout belongs to a newer program; leave it alone.
  if (version != 0) return false;

  // Another process may be creating the layout at the same moment: look again under the
  // write lock.
  CTransaction transaction(*this, TransactionKind::Write);
  if (!transaction.active() || !readVersion(version)) return false;
  if (version == kLayoutVersion) return transaction.Commit();
  if (version != 0) return false;
  {
    // A database that already holds tables of its own is not an empty store.
    CQuery tables(*this, Sql::TableCount);
    if (tables.Next() != Step::Row || tables.Int(0) != 0) return false;
  }
  if (sqlite3_exec(db_, kLayoutSql, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  return transaction.Commit();
}

CSqliteRegistry::CSqliteRegistry(const std::string& databasePath, int busyTimeoutMs)
    : store_(std::make_shared<CSqliteStore>(databasePath, busyTimeoutMs < 0 ? 0 : busyTimeoutMs)) {}

CSqliteRegistry::~CSqliteRegistry() = default;

std::unique_ptr<IRegistry> CSqliteRegistry::OpenDefault() {
  return std::make_unique<CSqliteRegistry>(DefaultDatabasePath());
}

std::string CSqliteRegistry::DefaultDatabasePath() {
  return platform::xdg::JoinFolder(platform::xdg::FindConfigHome(),
                                   "Veltrix/Wisplets/store.sqlite3");
}

int CSqliteRegistry::DefaultBusyTimeoutMs() {
  const char* text = std::getenv("WISPLETS_STORE_BUSY_MS");
  if (text == nullptr || *text < '0' || *text > '9') return kDefaultBusyTimeoutMs;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > kMaxBusyTimeoutMs) return kDefaultBusyTimeoutMs;
  return static_cast<int>(value);
}

std::unique_ptr<IRegKey> CSqliteRegistry::OpenRoot(RegRoot root) {
  if (root != RegRoot::CurrentUser) return nullptr;
  std::lock_guard<std::mutex> lock(store_->mutex());
  if (!store_->EnsureOpen()) return nullptr;
  return std::make_unique<CSqliteKey>(store_, kRootId);
}

}  // namespace wisplets
