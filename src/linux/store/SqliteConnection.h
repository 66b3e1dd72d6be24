// One connection to the settings store's SQLite database (its layout is written down in
// SqliteConnection.cpp), and the registry tree's operations on it, with keys named by their
// row ids. The registry objects of this folder build on it: CSqliteRegistry, which waits for
// another process's lock, and CWriteBehindRegistry, which never does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace wisplets {

// A key's row id. Ids are never reused, so an id names one key for good.
using KeyId = int64_t;
// HKEY_CURRENT_USER.
inline constexpr KeyId kRootKeyId = 1;

enum class Lookup { Found, Missing, Failed };

// What a change to the store came to.
enum class StoreWrite {
  Done,
  Missing,  // there was nothing to change: no such key or value
  Refused,  // a plain delete of a key that has subkeys
  Busy,     // another connection held the write lock for longer than the busy time-out
  Failed,   // anything else, such as a key that another connection deleted meanwhile
};

enum class SubKeys { Refuse, DeleteToo };

// Names as the store takes them: a name ends at its first NUL, as it does for the registry's own
// calls, and a key path's components are separated by "\" (empty components are ignored).
std::string StoreName(const std::u16string& name);
std::vector<std::string> SplitStorePath(const std::u16string& path);
// A name with its ASCII letters in capitals. Two names are the same name when their folded
// forms are equal (the store compares ASCII letters without regard to case and every other
// character exactly), and names enumerate in the byte order of their folded forms.
std::string FoldStoreName(const std::string& name);

class CSqliteStore;

// What an opening of the store settles for.
enum class StoreAccess {
  ReadWrite,     // a connection that takes changes, or none
  ReadOrAsItIs,  // else, when the file system refuses changes (a full disk), the database
                 // file read as it is, every change failing, while its WAL holds nothing more
};

class CSqliteConnection {
 public:
  // The store in the database file at `databasePath` (UTF-8). Nothing is opened here. Every
  // operation waits at most `busyTimeoutMs` for another connection's lock.
  CSqliteConnection(const std::string& databasePath, int busyTimeoutMs);
  ~CSqliteConnection();
  CSqliteConnection(const CSqliteConnection&) = delete;
  CSqliteConnection& operator=(const CSqliteConnection&) = delete;

  // Opens the database if it is not open yet, creating it and its missing folders. False when
  // it cannot be opened or is not a store; the next call tries again (also after an opening
  // as it is). The first failure of a process is told on standard error and in the log (which
  // file and why, never a value).
  bool Open(StoreAccess access = StoreAccess::ReadWrite);
  // How long the operations from now on wait for another connection's lock.
  void SetBusyTimeout(int milliseconds);

  // Walks `parts` down from `from`; with no parts, whether `from` still exists.
  Lookup FindKey(KeyId from, const std::vector<std::string>& parts, KeyId& id);
  // False when the value is missing or cannot be read.
  bool QueryValue(KeyId key, const std::string& name, RegType& type, std::vector<uint8_t>& data);
  // In name order; false when the key does not exist or the names cannot be read.
  bool ValueNames(KeyId key, std::vector<std::string>& names);
  // The subkey at `index` in name order; false past the last one or on an error.
  bool SubKeyAt(KeyId key, uint32_t index, std::string& name);
  // Every subkey's name in name order; false on an error.
  bool SubKeyNames(KeyId key, std::vector<std::string>& names);

  // Each change is one transaction. CreateKeys finds or creates each of `parts` below `from`
  // and gives their ids, from the top down.
  StoreWrite CreateKeys(KeyId from, const std::vector<std::string>& parts, std::vector<KeyId>& ids);
  StoreWrite SetValue(KeyId key, const std::string& name, RegType type,
                      const std::vector<uint8_t>& data);
  StoreWrite DeleteValue(KeyId key, const std::string& name);
  // Deletes the key at `parts` below `from`, or `from` itself when `parts` is empty.
  StoreWrite DeleteKey(KeyId from, const std::vector<std::string>& parts, SubKeys subKeys);

 private:
  std::unique_ptr<CSqliteStore> store_;
};

}  // namespace wisplets
