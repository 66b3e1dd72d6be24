/*
 * Decides whose storage a Wisplet uses, from the "storage" values under the Wisplets' registry
 * keys. ResolveStorageOwner follows a value at most one step and falls back to the Wisplet's own
 * key name when the target is unusable. SetWispletStorage runs the chosen target through that same
 * resolution before writing. KeepEarlierWispletsOnSharedStorage marks existing Wisplets once,
 * guarded by a layout number on the application key.
 */
#include "model/WispletStorage.h"

#include "model/AppStore.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char16_t kLayoutValue[] = u"storage_layout";
constexpr uint32_t kLayoutPerWisplet = 1;
// The longest key name listed, as the manager's list takes them.
constexpr size_t kLongestKeyName = 259;

std::u16string KeyPath(const std::u16string& keyName) {
  return std::u16string(kWispletsSubKey) + u"\\" + keyName;
}

bool IsDirectKeyName(const std::u16string& keyName) {
  return !keyName.empty() && keyName.find(u'\\') == std::u16string::npos;
}

// The stored value of an existing Wisplet; false when there is no such Wisplet.
bool ReadStorageValue(const CRegKey& app, const std::u16string& keyName, std::u16string& value) {
  // Cleared first, so a caller that ignores the result, such as StoredWispletStorage, gets empty
  // text for an unknown Wisplet.
  value.clear();
  if (!IsDirectKeyName(keyName)) return false;
  const CRegKey key = app.Open(KeyPath(keyName));
  if (!key.IsOpen()) return false;
  // The result is ignored on purpose: the key alone proves that the Wisplet exists, and a missing
  // value means its own storage.
  key.QueryString(kStorageValue, value);
  return true;
}

std::vector<std::u16string> StoredKeyNames(const CRegKey& app) {
  std::vector<std::u16string> names;
  const CRegKey wisplets = app.Open(kWispletsSubKey);
  if (!wisplets.IsOpen()) return names;
  std::u16string name;
  for (uint32_t i = 0; wisplets.EnumSubKey(i, kLongestKeyName, name); ++i) names.push_back(name);
  return names;
}

}  // namespace

std::u16string ResolveStorageOwner(const std::u16string& keyName) {
  const CRegKey app = OpenAppKey();
  std::u16string value;
  if (!ReadStorageValue(app, keyName, value) || value.empty()) return keyName;
  if (value == kSharedStorage) return std::u16string();
  const std::string who = Utf16ToUtf8(keyName);
  if (value == keyName) {
    Log(LogLevel::Warning, "Wisplet %s: its \"storage\" names itself; it keeps its own storage",
        who.c_str());
    return keyName;
  }
  std::u16string onward;
  if (!ReadStorageValue(app, value, onward)) {
    Log(LogLevel::Warning,
        "Wisplet %s: its \"storage\" names no stored Wisplet; it keeps its own storage",
        who.c_str());
    return keyName;
  }
  // A target on the shared storage passes it on: if A names B and B holds "shared", A uses the
  // shared storage too.
  if (onward == kSharedStorage) return std::u16string();
  // A target that names itself keeps its own storage, so it is a valid owner. If A names B and B
  // names C, A falls back to A.
  if (!onward.empty() && onward != value) {
    Log(LogLevel::Warning,
        "Wisplet %s: its \"storage\" names a Wisplet that shares another's storage in turn; "
        "it keeps its own storage",
        who.c_str());
    return keyName;
  }
  return value;
}

void KeepEarlierWispletsOnSharedStorage(bool sharedHoldsData) {
  const CRegKey app = OpenAppKey();
  if (!app.IsOpen()) return;
  uint32_t layout = 0;
  if (app.QueryDword(kLayoutValue, layout) && layout >= kLayoutPerWisplet) return;
  if (sharedHoldsData) {
    for (const std::u16string& name : StoredKeyNames(app)) {
      const CRegKey key = app.Open(KeyPath(name));
      std::u16string value;
      // Any stored value, even an empty one, is a choice already made and stays. This also makes a
      // repeated run harmless.
      if (!key.IsOpen() || key.QueryString(kStorageValue, value)) continue;
      if (!key.SetString(kStorageValue, kSharedStorage)) {
        // Without the mark the Wisplet would lose its sign-ins: try again at the next start.
        Log(LogLevel::Warning, "cannot keep an earlier Wisplet on the shared storage");
        // Leaving before the layout number is written is what makes the next start try again;
        // Wisplets already marked are then skipped.
        return;
      }
    }
  }
  // Written even when there was no shared data, so that Wisplets created later are not marked by a
  // following start.
  if (!app.SetDword(kLayoutValue, kLayoutPerWisplet)) {
    Log(LogLevel::Warning, "cannot store that the Wisplets have storage of their own");
  }
}

bool SetWispletStorage(const std::u16string& keyName, const std::u16string& storage) {
  if (!IsDirectKeyName(keyName)) return false;
  std::u16string value = storage;
  if (!value.empty() && value != kSharedStorage) {
    std::u16string unused;
    if (!ReadStorageValue(OpenAppKey(), value, unused)) return false;
    // Stores the resolved owner instead of the name given: if B uses C's storage, choosing B for A
    // writes C. An empty owner stands for the shared storage and has to be written as "shared",
    // since empty text means own storage.
    const std::u16string owner = ResolveStorageOwner(value);
    value = owner.empty() ? std::u16string(kSharedStorage) : owner;
    // Reached when the target already uses this Wisplet's storage: with B on A's storage, choosing
    // B for A means A's own.
    if (value == keyName) value.clear();
  }
  // Opened, not created, so a choice for a Wisplet that is not stored fails.
  const CRegKey key = OpenAppKey().Open(KeyPath(keyName));
  if (!key.IsOpen() || !key.SetString(kStorageValue, value)) {
    Log(LogLevel::Info, "cannot store a Wisplet's storage");
    return false;
  }
  return true;
}

std::u16string StoredWispletStorage(const std::u16string& keyName) {
  std::u16string value;
  ReadStorageValue(OpenAppKey(), keyName, value);
  return value;
}

bool KeepsSessionCookies(const std::u16string& keyName) {
  if (!IsDirectKeyName(keyName)) return true;
  const CRegKey key = OpenAppKey().Open(KeyPath(keyName));
  std::u16string value;
  // Cookies are kept unless "no" can actually be read, so a missing key or value does not end a
  // sign-in.
  if (!key.IsOpen() || !key.QueryString(u"keep_session", value)) return true;
  return !EqualsNoCaseAscii(value, u"no");
}

std::vector<std::u16string> WispletsSharingStorageOf(const std::u16string& owner) {
  std::vector<std::u16string> sharing;
  // An empty owner is how the shared storage is reported, which belongs to no single Wisplet.
  if (owner.empty()) return sharing;
  const CRegKey app = OpenAppKey();
  for (const std::u16string& name : StoredKeyNames(app)) {
    if (name == owner) continue;
    std::u16string value;
    if (ReadStorageValue(app, name, value) && value == owner) sharing.push_back(name);
  }
  return sharing;
}

}  // namespace wisplets
