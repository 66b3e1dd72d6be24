/*
 * Keeps the queue of registry changes not yet in the store and overlays them on what the store
 * answers. Lookups of one key or value walk the queue from the newest change, because the latest
 * one decides; the name lists replay it from the oldest, because changes add up. Changes join at
 * the back through Add, while the writer takes the oldest with Front and then ends it with
 * FinishFront or GiveUpFront. Shared identities tie the sides together: a row id or a failure
 * recorded there shows in every handle.
 */
#include "linux/store/PendingWrites.h"

#include <algorithm>
#include <utility>

namespace wisplets {
namespace {

bool IsKeyDelete(PendingKind kind) {
  return kind == PendingKind::DeleteKey || kind == PendingKind::DeleteTree;
}

bool IsValueChange(PendingKind kind) {
  return kind == PendingKind::SetValue || kind == PendingKind::DeleteValue;
}

// Whether `path` is one of the keys the CreateKeys change made (not the key it made them in).
bool IsCreatedBy(const CPendingWrite& write, const std::vector<std::string>& path) {
  const std::vector<std::string>& base = write.key->path;
  // With base A and new names B and C, the paths A\B and A\B\C match, while A itself and anything
  // below C do not.
  return path.size() > base.size() && path.size() <= base.size() + write.names.size() &&
         IsPathPrefix(path, CreatedPath(write));
}

bool ChangesValueOf(const CPendingWrite& write, const std::vector<std::string>& path,
                    const std::string& foldedName) {
  return IsValueChange(write.kind) && write.key->path == path &&
         write.foldedValueName == foldedName;
}

// Whether the change decides whether the key at `path` exists, or what it holds, from then on.
bool ChangesKey(const CPendingWrite& write, const std::vector<std::string>& path) {
  // A delete counts for every key at or below its path, but a creation only for the keys it made,
  // so adding a subkey leaves the parent's values alone.
  if (IsKeyDelete(write.kind)) return IsPathPrefix(write.key->path, path);
  return write.kind == PendingKind::CreateKeys && IsCreatedBy(write, path);
}

// The caller passes a folded name; list entries keep their stored spelling and are folded for each
// comparison.
auto FindName(std::vector<std::string>& names, const std::string& folded) {
  return std::find_if(names.begin(), names.end(),
                      [&](const std::string& name) { return FoldStoreName(name) == folded; });
}

void AddName(std::vector<std::string>& names, const std::string& name) {
  // A name already listed keeps its spelling, as a value does when it is written again.
  if (FindName(names, FoldStoreName(name)) == names.end()) names.push_back(name);
}

void RemoveName(std::vector<std::string>& names, const std::string& folded) {
  const auto found = FindName(names, folded);
  if (found != names.end()) names.erase(found);
}

// The store's enumeration order (SqliteConnection.h).
void SortNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return FoldStoreName(a) < FoldStoreName(b);
  });
}

}  // namespace

bool IsPathPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
  // The size test must come first, since std::equal would otherwise read past the end of a shorter
  // path. Elements are compared exactly, so both paths must be folded; an empty prefix, the root,
  // matches every path.
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::vector<std::string> CreatedPath(const CPendingWrite& write) {
  std::vector<std::string> path = write.key->path;
  // The base path is folded already, but the new names are kept as given.
  for (const std::string& name : write.names) path.push_back(FoldStoreName(name));
  return path;
}

std::string DescribePendingWrite(const CPendingWrite& write) {
  switch (write.kind) {
    case PendingKind::CreateKeys:
      return "creating a key";
    case PendingKind::SetValue:
      return "writing the value \"" + write.valueName + "\"";
    case PendingKind::DeleteValue:
      return "deleting the value \"" + write.valueName + "\"";
    case PendingKind::DeleteKey:
      return "deleting a key";
    case PendingKind::DeleteTree:
      return "deleting a key with its subkeys";
  }
  return "a change";
}

KeyIdentity CPendingWrites::StoredKey(std::vector<std::string> path, KeyId id) const {
  auto key = std::make_shared<CKeyIdentity>();
  key->path = std::move(path);
  key->id = id;
  // Deletes queued so far do not count against this identity: made when the last change is 5, it
  // is affected only by deletes from 6 on.
  key->born = last_;
  return key;
}

bool CPendingWrites::IsDeleted(const CKeyIdentity& key) const {
  if (key.lost) return true;
  return std::any_of(writes_.begin(), writes_.end(), [&](const PendingWrite& write) {
    // The comparison is strict so that a recreated key outlives the delete before it: with delete
    // 6 and creation 7, the new key has born 7 and stays, while an identity with born 5 is
    // deleted.
    return write->number > key.born && IsKeyDelete(write->kind) &&
           IsPathPrefix(write->key->path, key.path);
  });
}

PendingAnswer CPendingWrites::FindKey(const std::vector<std::string>& path,
                                      KeyIdentity& key) const {
  for (auto it = writes_.rbegin(); it != writes_.rend(); ++it) {
    const CPendingWrite& write = **it;
    if (IsKeyDelete(write.kind) && IsPathPrefix(write.key->path, path)) {
      return PendingAnswer::Missing;
    }
    if (write.kind == PendingKind::CreateKeys && IsCreatedBy(write, path)) {
      // The created list starts one level below the base: for base A and path A\B\C the index is 3
      // - 1 - 1 = 1, the second new key.
      key = write.created[path.size() - write.key->path.size() - 1];
      return PendingAnswer::Found;
    }
  }
  return PendingAnswer::Unknown;
}

PendingAnswer CPendingWrites::FindValue(const CKeyIdentity& key, const std::string& foldedName,
                                        RegType& type, std::vector<uint8_t>& data) const {
  for (auto it = writes_.rbegin(); it != writes_.rend(); ++it) {
    const CPendingWrite& write = **it;
    if (ChangesValueOf(write, key.path, foldedName)) {
      if (write.kind == PendingKind::DeleteValue) return PendingAnswer::Missing;
      type = write.type;
      data = write.data;
      return PendingAnswer::Found;
    }
    // A deleted key has no values, and neither has a new one.
    if (ChangesKey(write, key.path)) return PendingAnswer::Missing;
  }
  return PendingAnswer::Unknown;
}

void CPendingWrites::ApplyToValueNames(const CKeyIdentity& key,
                                       std::vector<std::string>& names) const {
  for (const PendingWrite& write : writes_) {
    if (ChangesKey(*write, key.path)) {
      // Names gathered so far belong to a key that is gone or to an earlier key at this path.
      names.clear();
    } else if (IsValueChange(write->kind) && write->key->path == key.path) {
      if (write->kind == PendingKind::SetValue) {
        AddName(names, write->valueName);
      } else {
        RemoveName(names, write->foldedValueName);
      }
    }
  }
  SortNames(names);
}

void CPendingWrites::ApplyToSubKeyNames(const CKeyIdentity& key,
                                        std::vector<std::string>& names) const {
  for (const PendingWrite& write : writes_) {
    // Clearing comes before the creation is applied, because a key made by this change may also
    // gain its first subkey from it.
    if (ChangesKey(*write, key.path)) names.clear();
    if (write->kind == PendingKind::CreateKeys) {
      // The key is the one the keys were made in, or one of them: the next one is its subkey.
      const std::vector<std::string>& base = write->key->path;
      if (key.path.size() >= base.size() && key.path.size() < base.size() + write->names.size() &&
          IsPathPrefix(key.path, CreatedPath(*write))) {
        // For base A and names B and C, key A gains names[0], B, and key A\B gains names[1], C.
        AddName(names, write->names[key.path.size() - base.size()]);
      }
    } else if (IsKeyDelete(write->kind)) {
      const std::vector<std::string>& gone = write->key->path;
      // Only the topmost deleted key disappears from its parent's list; deletes at or above the
      // listed key were handled by the clearing.
      if (gone.size() == key.path.size() + 1 && IsPathPrefix(key.path, gone)) {
        RemoveName(names, gone.back());
      }
    }
  }
  SortNames(names);
}

PendingWrite CPendingWrites::Add(PendingKind kind, const KeyIdentity& key) {
  auto write = std::make_shared<CPendingWrite>();
  // Numbers are not reused even when a change is dropped, so comparisons with born stay valid.
  write->number = ++last_;
  write->kind = kind;
  write->key = key;
  writes_.push_back(write);
  // The queue holds the same object, so callers fill in the remaining fields after it is queued.
  return write;
}

// At least one name is required, since the identity of the last new key is returned.
KeyIdentity CPendingWrites::AddCreateKeys(const KeyIdentity& parent,
                                          const std::vector<std::string>& names) {
  const PendingWrite write = Add(PendingKind::CreateKeys, parent);
  write->names = names;
  std::vector<std::string> path = parent->path;
  for (const std::string& name : names) {
    path.push_back(FoldStoreName(name));
    auto created = std::make_shared<CKeyIdentity>();
    created->path = path;
    created->born = write->number;
    write->created.push_back(std::move(created));
  }
  return write->created.back();
}

void CPendingWrites::DropEarlierValueChange(const CKeyIdentity& key, const std::string& foldedName,
                                            std::string& storedName) {
  for (auto it = writes_.rbegin(); it != writes_.rend(); ++it) {
    const CPendingWrite& write = **it;
    // A change being written must stay as it is, and a value change older than a deletion or
    // creation of the key belongs to an earlier key.
    if (write.inFlight || ChangesKey(write, key.path)) return;
    if (ChangesValueOf(write, key.path, foldedName)) {
      // A value keeps the name it was first written with.
      if (write.kind == PendingKind::SetValue) storedName = write.valueName;
      // A reverse iterator's base lies one past its element, so the next one's base is the element
      // itself. The write reference is dead after this, so the name is copied first.
      writes_.erase(std::next(it).base());
      return;
    }
  }
}

void CPendingWrites::AddSetValue(const KeyIdentity& key, const std::string& name, RegType type,
                                 std::vector<uint8_t> data) {
  const std::string folded = FoldStoreName(name);
  std::string storedName = name;
  // This must run before Add, or the search would find the new change itself. Writing "Size" and
  // then "SIZE" leaves one change, named "Size", with the later data.
  DropEarlierValueChange(*key, folded, storedName);
  const PendingWrite write = Add(PendingKind::SetValue, key);
  write->valueName = storedName;
  write->foldedValueName = folded;
  write->type = type;
  write->data = std::move(data);
}

void CPendingWrites::AddDeleteValue(const KeyIdentity& key, const std::string& name) {
  const std::string folded = FoldStoreName(name);
  std::string storedName = name;
  DropEarlierValueChange(*key, folded, storedName);
  // The delete is queued even when a pending write was dropped, because the store may hold an
  // older value.
  const PendingWrite write = Add(PendingKind::DeleteValue, key);
  write->valueName = name;
  write->foldedValueName = folded;
}

void CPendingWrites::AddDelete(const KeyIdentity& key, PendingKind kind) {
  Add(kind, key);
}

PendingWrite CPendingWrites::Front() {
  if (writes_.empty()) return nullptr;
  // The mark stays until the change is finished or given up, so calling again returns the same
  // change.
  writes_.front()->inFlight = true;
  return writes_.front();
}

void CPendingWrites::FinishFront(const std::vector<KeyId>& ids) {
  if (writes_.empty()) return;
  const PendingWrite write = writes_.front();
  if (write->kind == PendingKind::CreateKeys) {
    for (size_t i = 0; i < write->created.size() && i < ids.size(); ++i) {
      // Handles share these identities and so learn their row ids here; keys without a matching id
      // keep 0.
      write->created[i]->id = ids[i];
    }
  }
  writes_.pop_front();
}

void CPendingWrites::GiveUpFront() {
  if (writes_.empty()) return;
  const PendingWrite write = writes_.front();
  // Once the change leaves the queue, this flag is what makes IsDeleted report its keys as gone.
  for (const KeyIdentity& created : write->created) created->lost = true;
  writes_.pop_front();
}

}  // namespace wisplets
