// The settings store's SQLite database: its layout, opening it, and the registry tree's
// operations on one connection.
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
#include "linux/store/SqliteConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr int kLayoutVersion = 1;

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
  SubKeyAfter,
  DataVersion,
  SubKeyNames,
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
    "SELECT name FROM keys WHERE parent = ?1 AND upper(name) > upper(?2)"
    " ORDER BY upper(name) LIMIT 1",
    "PRAGMA data_version",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY upper(name)",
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

}  // namespace

std::string StoreName(const std::u16string& name) {
  return Utf16ToUtf8(name.substr(0, name.find(u'\0')));
}

std::vector<std::string> SplitStorePath(const std::u16string& path) {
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

std::string FoldStoreName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

namespace {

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

// One connection to the database. All use goes through its lock, so one connection serves any
// number of threads.
class CSqliteStore {
 public:
  CSqliteStore(std::string path, int busyTimeoutMs)
      : path_(std::move(path)), openTimeoutMs_(busyTimeoutMs), busyTimeoutMs_(busyTimeoutMs) {}
  ~CSqliteStore() { Close(); }
  CSqliteStore(const CSqliteStore&) = delete;
  CSqliteStore& operator=(const CSqliteStore&) = delete;

  // Every use of the connection holds this lock.
  std::mutex& mutex() { return mutex_; }

  // Opens the connection if it is not open yet. The caller holds mutex().
  bool EnsureOpen(StoreAccess access) {
    if (db_ != nullptr && !readOnly_) return true;
    // A store read as it is gets a new try at a connection that takes changes every time.
    Close();
    if (Open()) return true;
    Close();
    if (access == StoreAccess::ReadOrAsItIs && asItIsAllowed_ && OpenAsItIs()) return true;
    Close();
    return false;
  }

  sqlite3* db() const { return db_; }

  // Where the last enumeration of subkeys stopped, so that asking for the next index of the
  // same key goes on from there instead of counting every name before it again (which made
  // reading a key of thousands of subkeys by index take quadratic time). It holds only while
  // no connection has changed the database since: `stamp` is then the same. The caller holds
  // mutex().
  struct EnumCursor {
    KeyId key = 0;
    uint32_t index = 0;
    std::string name;
    int64_t dataVersion = -1;
    int64_t ownChanges = -1;
  };
  EnumCursor& cursor() { return cursor_; }

  // The caller holds mutex().
  void SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    if (db_ != nullptr) sqlite3_busy_timeout(db_, busyTimeoutMs_);
  }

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
  bool OpenAsItIs();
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
    readOnly_ = false;
  }

  std::mutex mutex_;
  EnumCursor cursor_;
  const std::string path_;
  // Opening waits for other processes as long as the time-out given at construction, even when
  // the operations later wait less (a new database is switched to WAL under an exclusive lock).
  const int openTimeoutMs_;
  int busyTimeoutMs_;
  bool reportedFailure_ = false;
  // The connection reads the database file as it is and takes no changes (OpenAsItIs).
  bool readOnly_ = false;
  // The last opening failed in a way that leaves the file as the last writer left it: the file
  // system refused (full, read-only, an I/O error), never another connection's lock.
  bool asItIsAllowed_ = false;
  bool readAsItIsReported_ = false;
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
    code_ = sqlite3_step(statement_);
    switch (code_) {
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
  // Whether the last step failed because another connection held a lock.
  bool Busy() const { return (code_ & 0xFF) == SQLITE_BUSY; }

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
  int code_ = SQLITE_OK;
};

enum class TransactionKind { Read, Write };

// A transaction that rolls back unless it is committed. A write transaction takes the write
// lock at its start (BEGIN IMMEDIATE), so it waits out other writers with the busy time-out
// instead of failing half-way when it finds that another process wrote meanwhile.
class CTransaction {
 public:
  CTransaction(CSqliteStore& store, TransactionKind kind) : store_(store) {
    CQuery begin(store_, kind == TransactionKind::Write ? Sql::BeginImmediate : Sql::Begin);
    active_ = begin.Run();
    busy_ = !active_ && begin.Busy();
  }
  ~CTransaction() {
    if (active_) Rollback();
  }
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;

  bool active() const { return active_; }
  // Whether beginning or committing failed because another connection held the lock.
  bool busy() const { return busy_; }

  bool Commit() {
    if (!active_) return false;
    active_ = false;
    CQuery commit(store_, Sql::Commit);
    if (commit.Run()) return true;
    busy_ = commit.Busy();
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
  bool busy_ = false;
};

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
  sqlite3_busy_timeout(db_, openTimeoutMs_);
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
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  if (reportedFailure_) Log(LogLevel::Info, "The settings store %s is open now", path_.c_str());
  reportedFailure_ = false;
  return true;
}

namespace {

// The path as the path of a "file:" URI: every byte but the unreserved ones and "/"
// percent-encoded, so that "?", "#" and "%" in a folder name stay part of the path.
std::string UriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return encoded;
}

}  // namespace

// When the store cannot be opened for writing, a full disk being the usual cause (the WAL's
// shared-memory file cannot grow, and SQLite then cannot even read), the settings are still
// read from the database file as it is, so that a Wisplet opens with its settings while every
// change fails. That is sound only while the WAL holds nothing the file lacks: the WAL must be
// missing or empty, as the last connection to close leaves it.
bool CSqliteStore::OpenAsItIs() {
  if (path_.empty()) return false;
  struct stat file {};
  if (stat(path_.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size == 0) {
    return false;
  }
  struct stat wal {};
  if (stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0) return false;
  const std::string uri = "file:" + UriPath(path_) + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db_,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  {
    CQuery query(*this, Sql::UserVersion);
    if (query.Next() != Step::Row || query.Int(0) != kLayoutVersion) return false;
  }
  readOnly_ = true;
  // Every later use tries again for changes: only the first such opening is a warning.
  Log(readAsItIsReported_ ? LogLevel::Debug : LogLevel::Warning,
      "The settings store %s is read as it is; changes fail until it opens", path_.c_str());
  readAsItIsReported_ = true;
  return true;
}

// A failed opening is tried again by every later use of the store, so only the first of a row
// of failures is a warning; the rest go to the debug log. SQLite's words name what failed and
// never hold a stored value.
//
// The user hears of it once per process, on standard error: the log may go to the journal,
// where nobody looks while the settings they change are not kept.
void CSqliteStore::ReportOpenFailure(const std::string& why) {
  const int code = db_ != nullptr ? (sqlite3_extended_errcode(db_) & 0xFF) : SQLITE_OK;
  asItIsAllowed_ = code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN ||
                   code == SQLITE_READONLY;
  const LogLevel level = reportedFailure_ ? LogLevel::Debug : LogLevel::Warning;
  reportedFailure_ = true;
  const char* path = path_.empty() ? "(no path)" : path_.c_str();
  Log(level, "Cannot open the settings store %s: %s", path, why.c_str());
  static std::atomic<bool> toldUser{false};
  if (!toldUser.exchange(true)) {
    std::fprintf(stderr,
                 "wisplets: the settings store %s cannot be opened (%s); settings are not kept "
                 "in this run\n",
                 path, why.c_str());
    std::fflush(stderr);
  }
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

namespace {

StoreWrite WriteFailure(bool busy) {
  return busy ? StoreWrite::Busy : StoreWrite::Failed;
}

}  // namespace

CSqliteConnection::CSqliteConnection(const std::string& databasePath, int busyTimeoutMs)
    : store_(std::make_unique<CSqliteStore>(databasePath, busyTimeoutMs < 0 ? 0 : busyTimeoutMs)) {}

CSqliteConnection::~CSqliteConnection() = default;

bool CSqliteConnection::Open(StoreAccess access) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  return store_->EnsureOpen(access);
}

void CSqliteConnection::SetBusyTimeout(int milliseconds) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  store_->SetBusyTimeout(milliseconds < 0 ? 0 : milliseconds);
}

Lookup CSqliteConnection::FindKey(KeyId from, const std::vector<std::string>& parts, KeyId& id) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  sqlite3_int64 found = 0;
  const Lookup result = Resolve(*store_, from, parts, found);
  if (result == Lookup::Found) id = found;
  return result;
}

bool CSqliteConnection::QueryValue(KeyId key, const std::string& name, RegType& type,
                                   std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  CQuery query(*store_, Sql::QueryValue);
  query.Bind(1, key).Bind(2, name);
  if (query.Next() != Step::Row) return false;
  type = static_cast<RegType>(static_cast<uint32_t>(query.Int(0)));
  data = query.Blob(1);
  return true;
}

bool CSqliteConnection::ValueNames(KeyId key, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  CTransaction transaction(*store_, TransactionKind::Read);
  if (!transaction.active() || KeyExists(*store_, key) != Lookup::Found) return false;
  std::vector<std::string> found;
  {
    CQuery query(*store_, Sql::ValueNames);
    query.Bind(1, key);
    Step step;
    while ((step = query.Next()) == Step::Row) found.push_back(query.Text(0));
    if (step != Step::Done) return false;
  }
  if (!transaction.Commit()) return false;
  names = std::move(found);
  return true;
}

bool CSqliteConnection::SubKeyAt(KeyId key, uint32_t index, std::string& name) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  CSqliteStore::EnumCursor& cursor = store_->cursor();
  // Changes of other connections show in the data version, this connection's own in its count
  // of changes; either makes the cursor stale.
  int64_t dataVersion = -1;
  {
    CQuery version(*store_, Sql::DataVersion);
    if (version.Next() == Step::Row) dataVersion = version.Int(0);
  }
  const int64_t ownChanges = store_->db() ? sqlite3_total_changes64(store_->db()) : -1;
  const bool goOn = index > 0 && dataVersion >= 0 && cursor.key == key &&
                    cursor.index + 1 == index && cursor.dataVersion == dataVersion &&
                    cursor.ownChanges == ownChanges;
  CQuery query(*store_, goOn ? Sql::SubKeyAfter : Sql::SubKeyAt);
  if (goOn) {
    query.Bind(1, key).Bind(2, cursor.name);
  } else {
    query.Bind(1, key).Bind(2, static_cast<sqlite3_int64>(index));
  }
  if (query.Next() != Step::Row) {
    cursor.dataVersion = -1;
    return false;
  }
  name = query.Text(0);
  cursor.key = key;
  cursor.index = index;
  cursor.name = name;
  cursor.dataVersion = dataVersion;
  cursor.ownChanges = ownChanges;
  return true;
}

bool CSqliteConnection::SubKeyNames(KeyId key, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  std::vector<std::string> found;
  CQuery query(*store_, Sql::SubKeyNames);
  query.Bind(1, key);
  Step step;
  while ((step = query.Next()) == Step::Row) found.push_back(query.Text(0));
  if (step != Step::Done) return false;
  names = std::move(found);
  return true;
}

StoreWrite CSqliteConnection::CreateKeys(KeyId from, const std::vector<std::string>& parts,
                                         std::vector<KeyId>& ids) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  CTransaction transaction(*store_, TransactionKind::Write);
  if (!transaction.active()) return WriteFailure(transaction.busy());
  std::vector<KeyId> made;
  sqlite3_int64 current = from;
  for (const std::string& part : parts) {
    const Lookup child = FindChild(*store_, current, part, current);
    if (child == Lookup::Failed) return StoreWrite::Failed;
    if (child == Lookup::Missing) {
      // The parent reference fails when another process deleted the parent meanwhile.
      CQuery insert(*store_, Sql::InsertChild);
      if (!insert.Bind(1, current).Bind(2, part).Run()) return StoreWrite::Failed;
      current = sqlite3_last_insert_rowid(store_->db());
    }
    made.push_back(current);
  }
  if (!transaction.Commit()) return WriteFailure(transaction.busy());
  ids = std::move(made);
  return StoreWrite::Done;
}

StoreWrite CSqliteConnection::SetValue(KeyId key, const std::string& name, RegType type,
                                       const std::vector<uint8_t>& data) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  // One statement is one transaction; the reference to the key fails when it was deleted.
  CQuery query(*store_, Sql::SetValue);
  query.Bind(1, key)
      .Bind(2, name)
      .Bind(3, static_cast<sqlite3_int64>(static_cast<uint32_t>(type)))
      .Bind(4, data);
  if (query.Run()) return StoreWrite::Done;
  return WriteFailure(query.Busy());
}

StoreWrite CSqliteConnection::DeleteValue(KeyId key, const std::string& name) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  CQuery query(*store_, Sql::DeleteValue);
  if (!query.Bind(1, key).Bind(2, name).Run()) return WriteFailure(query.Busy());
  return sqlite3_changes(store_->db()) > 0 ? StoreWrite::Done : StoreWrite::Missing;
}

StoreWrite CSqliteConnection::DeleteKey(KeyId from, const std::vector<std::string>& parts,
                                        SubKeys subKeys) {
  std::lock_guard<std::mutex> lock(store_->mutex());
  CTransaction transaction(*store_, TransactionKind::Write);
  if (!transaction.active()) return WriteFailure(transaction.busy());
  sqlite3_int64 target = 0;
  switch (Resolve(*store_, from, parts, target)) {
    case Lookup::Found:
      break;
    case Lookup::Missing:
      return StoreWrite::Missing;
    case Lookup::Failed:
      return StoreWrite::Failed;
  }
  if (target == kRootKeyId) return StoreWrite::Refused;
  if (subKeys == SubKeys::Refuse) {
    CQuery children(*store_, Sql::HasChildren);
    switch (children.Bind(1, target).Next()) {
      case Step::Done:
        break;
      case Step::Row:
        return StoreWrite::Refused;
      case Step::Failed:
        return StoreWrite::Failed;
    }
  }
  {
    CQuery remove(*store_, subKeys == SubKeys::Refuse ? Sql::DeleteKey : Sql::DeleteTree);
    if (!remove.Bind(1, target).Run()) return StoreWrite::Failed;
    if (sqlite3_changes(store_->db()) == 0) return StoreWrite::Missing;
  }
  if (!transaction.Commit()) return WriteFailure(transaction.busy());
  return StoreWrite::Done;
}
}  // namespace wisplets
