// The registry tree of the settings store on one connection that waits for other processes'
// locks (the database and its layout: SqliteConnection.cpp).
#include "linux/store/SqliteRegistry.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "linux/store/SqliteConnection.h"
#include "model/Utf.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {
namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;
// The ceiling is ten minutes, which also keeps the narrowing to int in DefaultBusyTimeoutMs
// lossless.
constexpr long kMaxBusyTimeoutMs = 600000;

// A key by its row id. It shares the connection with the registry and every other key.
class CSqliteKey : public IRegKey {
 public:
  // Nothing is looked up here, so `id` has to come from FindKey, CreateKeys or kRootKeyId. The key
  // can still be deleted later while this object exists.
  CSqliteKey(std::shared_ptr<CSqliteConnection> connection, KeyId id)
      : connection_(std::move(connection)), id_(id) {}

  // An empty path gives a second object for this same key if it still exists, and null if it is
  // gone.
  std::unique_ptr<IRegKey> CreateSubKey(const std::u16string& path) override {
    const std::vector<std::string> parts = SplitStorePath(path);
    // Most keys exist already; finding them needs no write lock.
    KeyId id = 0;
    const Lookup found = connection_->FindKey(id_, parts, id);
    if (found == Lookup::Found) return Key(id);
    // A failed lookup does not show that the key is absent, so nothing is created after one.
    // Missing with no parts means this key itself is gone, and `ids.back()` below needs at least
    // one part.
    if (found == Lookup::Failed || parts.empty()) return nullptr;
    std::vector<KeyId> ids;
    // Another process may create the same keys after the lookup above. CreateKeys finds or creates
    // each one, so that still succeeds.
    if (connection_->CreateKeys(id_, parts, ids) != StoreWrite::Done) return nullptr;
    // The ids run from the top down, so for "a\b\c" the last of the three is that of c.
    return Key(ids.back());
  }

  std::unique_ptr<IRegKey> OpenSubKey(const std::u16string& path) override {
    KeyId id = 0;
    if (connection_->FindKey(id_, SplitStorePath(path), id) != Lookup::Found) return nullptr;
    return Key(id);
  }

  bool QueryValue(const std::u16string& name, RegType& type, std::vector<uint8_t>& data) override {
    return connection_->QueryValue(id_, StoreName(name), type, data);
  }

  bool SetValue(const std::u16string& name, RegType type,
                const std::vector<uint8_t>& data) override {
    return connection_->SetValue(id_, StoreName(name), type, data) == StoreWrite::Done;
  }

  bool DeleteValue(const std::u16string& name) override {
    return connection_->DeleteValue(id_, StoreName(name)) == StoreWrite::Done;
  }

  bool EnumValueNames(std::vector<std::u16string>& names) override {
    std::vector<std::string> found;
    if (!connection_->ValueNames(id_, found)) return false;
    names.clear();
    for (const std::string& name : found) names.push_back(Utf8ToUtf16(name));
    return true;
  }

  // The index counts in name order at the time of the call: once subkey 0 is deleted, the former
  // subkey 1 answers to 0. The limit is compared in UTF-16 units, after the conversion, and `name`
  // is left alone whenever the result is false.
  bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) override {
    std::string found;
    if (!connection_->SubKeyAt(id_, index, found)) return false;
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
  std::unique_ptr<IRegKey> Key(KeyId id) const {
    return std::make_unique<CSqliteKey>(connection_, id);
  }

  // Deletes the key at `path` below this one (never this key itself).
  bool DeleteBelow(const std::u16string& path, SubKeys subKeys) {
    const std::vector<std::string> parts = SplitStorePath(path);
    // DeleteKey takes empty parts to mean the starting key itself, so a path such as "" or "\"
    // must stop here.
    return !parts.empty() && connection_->DeleteKey(id_, parts, subKeys) == StoreWrite::Done;
  }

  // Shared ownership keeps the connection alive for keys that outlive their registry.
  std::shared_ptr<CSqliteConnection> connection_;
  const KeyId id_;
};

}  // namespace

CSqliteRegistry::CSqliteRegistry(const std::string& databasePath, int busyTimeoutMs)
    : connection_(std::make_shared<CSqliteConnection>(databasePath, busyTimeoutMs)) {}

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
  // strtol would accept leading spaces and a sign, so the first character must be a digit. This
  // turns away "", " 5" and "-1".
  if (text == nullptr || *text < '0' || *text > '9') return kDefaultBusyTimeoutMs;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // errno catches a number too large for long, and `*end` catches trailing text such as "500ms".
  // "0" passes and means no waiting, while "600001" gives the default of 5000.
  if (errno != 0 || *end != '\0' || value > kMaxBusyTimeoutMs) return kDefaultBusyTimeoutMs;
  return static_cast<int>(value);
}

// The constructor opens nothing, so the first call for CurrentUser opens the database, and a later
// call tries again after a failure.
std::unique_ptr<IRegKey> CSqliteRegistry::OpenRoot(RegRoot root) {
  // A full disk still lets the settings be read.
  if (root != RegRoot::CurrentUser || !connection_->Open(StoreAccess::ReadOrAsItIs)) {
    return nullptr;
  }
  return std::make_unique<CSqliteKey>(connection_, kRootKeyId);
}

}  // namespace wisplets
