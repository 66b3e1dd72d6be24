// The changes to the settings store that this process has made but the store does not hold yet,
// in the order they were made, and what they mean for reads: the store as it is, with these
// changes made on top, is what this process sees.
//
// Keys are named by identities rather than by row ids, since a key created here has no row yet.
// An identity knows the key's path from the root (folded, FoldStoreName) and, once the key has a
// row, its id. A handle to a key holds its identity; a change that deletes a key, or a key
// above it, makes every identity made before the change at or below its path one of a deleted
// key, and a later key of the same name gets an identity of its own. So a handle to a deleted
// key never reaches a newer key, as with row ids.
//
// Not thread-safe: the owner (CWriteBehindRegistry) guards it with its lock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "linux/store/SqliteConnection.h"
#include "platform/Registry.h"

namespace wisplets {

struct CKeyIdentity {
  std::vector<std::string> path;  // folded names from the root; empty for the root
  KeyId id = 0;                   // the key's row, 0 while its creation is pending
  uint64_t born = 0;              // the number of the last change made before it
  bool lost = false;              // its creation failed: the key never came to be
};
using KeyIdentity = std::shared_ptr<CKeyIdentity>;

enum class PendingKind { CreateKeys, SetValue, DeleteValue, DeleteKey, DeleteTree };

struct CPendingWrite {
  uint64_t number = 0;  // changes are numbered from 1 in the order they were made
  PendingKind kind = PendingKind::SetValue;
  // CreateKeys: the existing key below which `names` are created; value changes: the key;
  // deletes: the key deleted.
  KeyIdentity key;
  std::vector<std::string> names;    // CreateKeys: the new keys' names, from the top down
  std::vector<KeyIdentity> created;  // CreateKeys: the new keys, from the top down
  std::string valueName;             // value changes, as given
  std::string foldedValueName;
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  bool inFlight = false;  // being written now: it may not be changed or dropped any more
};
using PendingWrite = std::shared_ptr<CPendingWrite>;

// What the pending changes say about something; Unknown when none of them touches it, and the
// store's answer stands.
enum class PendingAnswer { Unknown, Missing, Found };

class CPendingWrites {
 public:
  bool empty() const { return writes_.empty(); }
  size_t size() const { return writes_.size(); }
  // The number of the last change made, for the identities of keys found in the store.
  uint64_t last() const { return last_; }

  // An identity for a key found in the store, made now.
  KeyIdentity StoredKey(std::vector<std::string> path, KeyId id) const;

  // Whether a pending change deleted the key after its identity was made, or its creation
  // failed.
  bool IsDeleted(const CKeyIdentity& key) const;
  // Whether the key at `path` exists: Found gives the identity of a key that a pending change
  // created.
  PendingAnswer FindKey(const std::vector<std::string>& path, KeyIdentity& key) const;
  PendingAnswer FindValue(const CKeyIdentity& key, const std::string& foldedName, RegType& type,
                          std::vector<uint8_t>& data) const;
  // Makes names read from the store (the key's values or subkeys, stored spellings; none for a
  // key that has no row yet) what this process sees, in name order.
  void ApplyToValueNames(const CKeyIdentity& key, std::vector<std::string>& names) const;
  void ApplyToSubKeyNames(const CKeyIdentity& key, std::vector<std::string>& names) const;

  // New changes, each after every earlier one. AddCreateKeys gives the identity of the deepest
  // new key. A value change drops an earlier pending change of the same value that nothing
  // else depends on, so a value written over and over while the store is locked is held once.
  KeyIdentity AddCreateKeys(const KeyIdentity& parent, const std::vector<std::string>& names);
  void AddSetValue(const KeyIdentity& key, const std::string& name, RegType type,
                   std::vector<uint8_t> data);
  void AddDeleteValue(const KeyIdentity& key, const std::string& name);
  void AddDelete(const KeyIdentity& key, PendingKind kind);

  // The writer's side: the oldest change, marked as being written; null when there is none.
  PendingWrite Front();
  // The oldest change was written (`ids`: CreateKeys' new rows, from the top down) or given up.
  void FinishFront(const std::vector<KeyId>& ids);
  void GiveUpFront();
  // Every pending change, oldest first.
  const std::deque<PendingWrite>& writes() const { return writes_; }

 private:
  PendingWrite Add(PendingKind kind, const KeyIdentity& key);
  // Drops the latest pending change of the value, when no change of its key lies between it and
  // now and it is not being written. Gives the stored name it would have given the value.
  void DropEarlierValueChange(const CKeyIdentity& key, const std::string& foldedName,
                              std::string& storedName);

  std::deque<PendingWrite> writes_;
  uint64_t last_ = 0;
};

// Whether `prefix` is `path` or a key above it.
bool IsPathPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& path);
// The path of the keys a CreateKeys change makes, down to the deepest (folded).
std::vector<std::string> CreatedPath(const CPendingWrite& write);
// A short description for the log: what kind of change, and of which value (never the data).
std::string DescribePendingWrite(const CPendingWrite& write);

}  // namespace wisplets
