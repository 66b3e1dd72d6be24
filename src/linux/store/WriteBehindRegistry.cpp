#include "linux/store/WriteBehindRegistry.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "linux/store/PendingWrites.h"
#include "linux/store/SqliteConnection.h"
#include "linux/store/SqliteRegistry.h"
#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

// How long one attempt of the writer waits for the lock before it looks whether it should stop.
constexpr int kWriterWaitMs = 200;
// The pause between attempts that the lock refused without waiting.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

std::vector<std::string> Folded(const std::vector<std::string>& names) {
  std::vector<std::string> folded;
  for (const std::string& name : names) folded.push_back(FoldStoreName(name));
  return folded;
}

std::vector<std::string> Below(const CKeyIdentity& key, const std::vector<std::string>& names) {
  std::vector<std::string> path = key.path;
  for (const std::string& name : Folded(names)) path.push_back(name);
  return path;
}

}  // namespace

struct CWriteBehindRegistry::CState {
  explicit CState(const std::string& path)
      : reader(path, CSqliteRegistry::DefaultBusyTimeoutMs()), writer(path, kWriterWaitMs) {
    // Opening waits as long as any store does; the operations never wait.
    reader.SetBusyTimeout(0);
  }

  // Guards everything below but the connections, which have locks of their own. Order: this
  // lock, then the reader's.
  std::mutex mutex;
  // A change was added or written, or the writer is to stop.
  std::condition_variable changed;
  CSqliteConnection reader;  // reads and first attempts, of any thread
  CSqliteConnection writer;  // the writer thread's only
  CPendingWrites pending;
  KeyIdentity root = std::make_shared<CKeyIdentity>();
  bool stopping = false;
  std::thread thread;
  // The delays the log has told of since the store was last free.
  std::set<std::string> toldDelays;
  std::chrono::steady_clock::time_point delayedSince;

  // The caller holds `mutex` for all of these.

  // Whether the key is there to be used: not deleted by a pending change, and in the store
  // unless its creation is pending.
  bool IsAlive(const CKeyIdentity& key) {
    if (pending.IsDeleted(key)) return false;
    KeyId ignored = 0;
    return key.id == 0 || reader.FindKey(key.id, {}, ignored) == Lookup::Found;
  }

  // The subkey `name` of `parent` as this process sees it; null when there is none.
  KeyIdentity Child(const KeyIdentity& parent, const std::string& name) {
    std::vector<std::string> path = Below(*parent, {name});
    KeyIdentity found;
    switch (pending.FindKey(path, found)) {
      case PendingAnswer::Found:
        return found;
      case PendingAnswer::Missing:
        return nullptr;
      case PendingAnswer::Unknown:
        break;
    }
    // A key whose creation is pending has nothing in the store below it.
    KeyId id = 0;
    if (parent->id == 0 || reader.FindKey(parent->id, {name}, id) != Lookup::Found) return nullptr;
    return pending.StoredKey(std::move(path), id);
  }

  std::vector<std::string> SubKeyNames(const CKeyIdentity& key, bool& ok) {
    std::vector<std::string> names;
    ok = key.id == 0 || reader.SubKeyNames(key.id, names);
    pending.ApplyToSubKeyNames(key, names);
    return names;
  }

  bool HasValue(const CKeyIdentity& key, const std::string& name) {
    RegType type = RegType::None;
    std::vector<uint8_t> data;
    switch (pending.FindValue(key, FoldStoreName(name), type, data)) {
      case PendingAnswer::Found:
        return true;
      case PendingAnswer::Missing:
        return false;
      case PendingAnswer::Unknown:
        break;
    }
    return key.id != 0 && reader.QueryValue(key.id, name, type, data);
  }

  // A change was just kept for later: start the writer if it is not running and say so.
  void Delayed(const CPendingWrite& write) {
    if (toldDelays.empty()) delayedSince = std::chrono::steady_clock::now();
    const std::string what = DescribePendingWrite(write);
    if (toldDelays.insert(what).second) {
      Log(LogLevel::Info,
          "settings store: another program holds its lock; %s waits until it is free (%zu "
          "changes waiting)",
          what.c_str(), pending.size());
    }
    if (!thread.joinable()) thread = std::thread(&CState::WriteDelayed, this);
    changed.notify_all();
  }

  // The writer thread: writes the pending changes, oldest first, as soon as the store takes
  // them. It holds `mutex` only between attempts, never while it waits for the store.
  void WriteDelayed() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || !pending.empty(); });
      if (stopping) return;
      const PendingWrite write = pending.Front();
      const KeyId key = write->key->id;
      lock.unlock();
      std::vector<KeyId> ids;
      const StoreWrite outcome = Write(*write, key, ids);
      lock.lock();
      if (outcome == StoreWrite::Busy) {
        changed.wait_for(lock, kRetryPause, [this] { return stopping; });
        continue;
      }
      if (outcome == StoreWrite::Done) {
        pending.FinishFront(ids);
      } else {
        Log(LogLevel::Warning, "settings store: a delayed change failed and is lost: %s",
            DescribePendingWrite(*write).c_str());
        pending.GiveUpFront();
      }
      if (pending.empty()) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - delayedSince);
        Log(LogLevel::Info, "settings store: the delayed changes are written (after %lld ms)",
            static_cast<long long>(waited.count()));
        toldDelays.clear();
      }
      changed.notify_all();
    }
  }

  // One attempt at a change on the writer's connection. Busy means: try again.
  StoreWrite Write(const CPendingWrite& write, KeyId key, std::vector<KeyId>& ids) {
    // A key whose creation failed: the change has nothing to be made in.
    if (key == 0) return StoreWrite::Failed;
    if (!writer.Open()) return StoreWrite::Busy;
    StoreWrite outcome = StoreWrite::Failed;
    switch (write.kind) {
      case PendingKind::CreateKeys:
        return writer.CreateKeys(key, write.names, ids);
      case PendingKind::SetValue:
        return writer.SetValue(key, write.valueName, write.type, write.data);
      case PendingKind::DeleteValue:
        outcome = writer.DeleteValue(key, write.valueName);
        break;
      case PendingKind::DeleteKey:
        outcome = writer.DeleteKey(key, {}, SubKeys::Refuse);
        break;
      case PendingKind::DeleteTree:
        outcome = writer.DeleteKey(key, {}, SubKeys::DeleteToo);
        break;
    }
    // What was to go is gone, whoever removed it.
    return outcome == StoreWrite::Missing ? StoreWrite::Done : outcome;
  }
};

namespace {

using State = CWriteBehindRegistry::CState;

class CWriteBehindKey : public IRegKey {
 public:
  CWriteBehindKey(std::shared_ptr<State> state, KeyIdentity key)
      : state_(std::move(state)), key_(std::move(key)) {}

  std::unique_ptr<IRegKey> CreateSubKey(const std::u16string& path) override {
    const std::vector<std::string> parts = SplitStorePath(path);
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->pending.empty()) {
      KeyId id = 0;
      const Lookup found = state_->reader.FindKey(key_->id, parts, id);
      if (found == Lookup::Found) return Stored(parts, id);
      if (found == Lookup::Failed || parts.empty()) return nullptr;
      std::vector<KeyId> ids;
      const StoreWrite made = state_->reader.CreateKeys(key_->id, parts, ids);
      if (made == StoreWrite::Done) return Stored(parts, ids.back());
      if (made != StoreWrite::Busy) return nullptr;
    }
    if (!CanKeep() || !state_->IsAlive(*key_)) return nullptr;
    KeyIdentity current = key_;
    size_t existing = 0;
    for (; existing < parts.size(); ++existing) {
      KeyIdentity child = state_->Child(current, parts[existing]);
      if (!child) break;
      current = std::move(child);
    }
    if (existing == parts.size()) return Key(current);
    const std::vector<std::string> names(parts.begin() + static_cast<std::ptrdiff_t>(existing),
                                         parts.end());
    KeyIdentity created = state_->pending.AddCreateKeys(current, names);
    state_->Delayed(*state_->pending.writes().back());
    return Key(created);
  }

  std::unique_ptr<IRegKey> OpenSubKey(const std::u16string& path) override {
    const std::vector<std::string> parts = SplitStorePath(path);
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->pending.empty()) {
      KeyId id = 0;
      if (state_->reader.FindKey(key_->id, parts, id) != Lookup::Found) return nullptr;
      return Stored(parts, id);
    }
    KeyIdentity found = Resolve(parts);
    return found ? Key(found) : nullptr;
  }

  bool QueryValue(const std::u16string& name, RegType& type, std::vector<uint8_t>& data) override {
    const std::string valueName = StoreName(name);
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->pending.empty()) {
      if (state_->pending.IsDeleted(*key_)) return false;
      switch (state_->pending.FindValue(*key_, FoldStoreName(valueName), type, data)) {
        case PendingAnswer::Found:
          return true;
        case PendingAnswer::Missing:
          return false;
        case PendingAnswer::Unknown:
          break;
      }
    }
    return key_->id != 0 && state_->reader.QueryValue(key_->id, valueName, type, data);
  }

  bool SetValue(const std::u16string& name, RegType type,
                const std::vector<uint8_t>& data) override {
    const std::string valueName = StoreName(name);
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->pending.empty()) {
      const StoreWrite written = state_->reader.SetValue(key_->id, valueName, type, data);
      if (written != StoreWrite::Busy) return written == StoreWrite::Done;
    }
    if (!CanKeep() || !state_->IsAlive(*key_)) return false;
    state_->pending.AddSetValue(key_, valueName, type, data);
    state_->Delayed(*state_->pending.writes().back());
    return true;
  }

  bool DeleteValue(const std::u16string& name) override {
    const std::string valueName = StoreName(name);
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->pending.empty()) {
      const StoreWrite deleted = state_->reader.DeleteValue(key_->id, valueName);
      if (deleted != StoreWrite::Busy) return deleted == StoreWrite::Done;
    }
    if (!CanKeep() || !state_->IsAlive(*key_) || !state_->HasValue(*key_, valueName)) {
      return false;
    }
    state_->pending.AddDeleteValue(key_, valueName);
    state_->Delayed(*state_->pending.writes().back());
    return true;
  }

  bool EnumValueNames(std::vector<std::u16string>& names) override {
    std::vector<std::string> found;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->pending.empty()) {
        if (!state_->reader.ValueNames(key_->id, found)) return false;
      } else {
        if (state_->pending.IsDeleted(*key_)) return false;
        if (key_->id != 0 && !state_->reader.ValueNames(key_->id, found)) return false;
        state_->pending.ApplyToValueNames(*key_, found);
      }
    }
    names.clear();
    for (const std::string& name : found) names.push_back(Utf8ToUtf16(name));
    return true;
  }

  bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) override {
    std::string found;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      if (state_->pending.empty()) {
        if (!state_->reader.SubKeyAt(key_->id, index, found)) return false;
      } else {
        if (state_->pending.IsDeleted(*key_)) return false;
        bool ok = false;
        const std::vector<std::string> names = state_->SubKeyNames(*key_, ok);
        if (!ok || index >= names.size()) return false;
        found = names[index];
      }
    }
    std::u16string wide = Utf8ToUtf16(found);
    if (wide.size() > maxNameChars) return false;
    name = std::move(wide);
    return true;
  }

  bool DeleteSubKey(const std::u16string& name) override {
    return DeleteBelow(name, SubKeys::Refuse);
  }

  bool DeleteSubKeyTree(const std::u16string& name) override {
    return DeleteBelow(name, SubKeys::DeleteToo);
  }

 private:
  std::unique_ptr<IRegKey> Key(KeyIdentity key) const {
    return std::make_unique<CWriteBehindKey>(state_, std::move(key));
  }

  // A key that the store holds, at `parts` below this one.
  std::unique_ptr<IRegKey> Stored(const std::vector<std::string>& parts, KeyId id) const {
    if (parts.empty()) return Key(key_);
    return Key(state_->pending.StoredKey(Below(*key_, parts), id));
  }

  // Whether a change may be kept for later: not once the registry has stopped its writer.
  bool CanKeep() const { return !state_->stopping; }

  // The key at `parts` below this one as this process sees it; null when there is none.
  KeyIdentity Resolve(const std::vector<std::string>& parts) {
    if (!state_->IsAlive(*key_)) return nullptr;
    KeyIdentity current = key_;
    for (const std::string& part : parts) {
      current = state_->Child(current, part);
      if (!current) return nullptr;
    }
    return current;
  }

  bool DeleteBelow(const std::u16string& path, SubKeys subKeys) {
    const std::vector<std::string> parts = SplitStorePath(path);
    if (parts.empty()) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->pending.empty()) {
      const StoreWrite deleted = state_->reader.DeleteKey(key_->id, parts, subKeys);
      if (deleted != StoreWrite::Busy) return deleted == StoreWrite::Done;
    }
    if (!CanKeep()) return false;
    const KeyIdentity target = Resolve(parts);
    if (!target) return false;
    if (subKeys == SubKeys::Refuse) {
      bool ok = false;
      if (!state_->SubKeyNames(*target, ok).empty() || !ok) return false;
    }
    state_->pending.AddDelete(
        target, subKeys == SubKeys::Refuse ? PendingKind::DeleteKey : PendingKind::DeleteTree);
    state_->Delayed(*state_->pending.writes().back());
    return true;
  }

  std::shared_ptr<State> state_;
  KeyIdentity key_;
};

}  // namespace

CWriteBehindRegistry::CWriteBehindRegistry(const std::string& databasePath)
    : state_(std::make_shared<CState>(databasePath)) {
  state_->root->id = kRootKeyId;
}

CWriteBehindRegistry::~CWriteBehindRegistry() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
  std::thread writer = std::move(state_->thread);
  lock.unlock();
  if (writer.joinable()) writer.join();
  lock.lock();
  if (!state_->pending.empty()) {
    Log(LogLevel::Warning, "settings store: %zu delayed changes are given up",
        state_->pending.size());
  }
}

std::unique_ptr<CWriteBehindRegistry> CWriteBehindRegistry::OpenDefault() {
  return std::make_unique<CWriteBehindRegistry>(CSqliteRegistry::DefaultDatabasePath());
}

std::unique_ptr<IRegKey> CWriteBehindRegistry::OpenRoot(RegRoot root) {
  // A full disk still lets the settings be read; the changes wait for the writer.
  if (root != RegRoot::CurrentUser || !state_->reader.Open(StoreAccess::ReadOrAsItIs)) {
    return nullptr;
  }
  return std::make_unique<CWriteBehindKey>(state_, state_->root);
}

size_t CWriteBehindRegistry::Flush(std::chrono::milliseconds bound) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait_for(lock, bound, [this] { return state_->pending.empty(); });
  for (const PendingWrite& write : state_->pending.writes()) {
    Log(LogLevel::Warning, "settings store: given up, the store stayed locked: %s",
        DescribePendingWrite(*write).c_str());
  }
  return state_->pending.size();
}

}  // namespace wisplets
