// The user's folders on Linux. The XDG folders come from the one resolver of them
// (XdgPaths.h), which reads the environment on each call, so tests can point HOME, the XDG_*
// variables, TMP and TMPDIR at temporary folders.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets::platform {
namespace {

// The folder, created when it is missing; empty when there is none or it cannot be made.
std::u16string CreatedFolder(const std::string& folder) {
  if (folder.empty()) return std::u16string();
  const std::u16string path = FromNarrow(folder);
  return CreateFolders(path) ? path : std::u16string();
}

// The folder under both XDG roots that holds every storage of the web views.
constexpr char kStorageRoot[] = "wisplets";

// A storage folder is named by a Wisplet's key name, which is an MD5 in hexadecimal. Nothing
// else is taken: WebKit keeps folders of its own ("storage", "localstorage", "hsts", ...)
// beside them in the shared folder, and a name written into the store by hand must never
// reach one of those, or a path outside.
bool IsStorageOwnerName(const std::string& owner) {
  if (owner.size() != 32) return false;
  for (const char c : owner) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string StorageFolderUnder(const std::string& root, const std::string& owner) {
  const std::string base = xdg::JoinFolder(root, kStorageRoot);
  return owner.empty() ? base : xdg::JoinFolder(base, owner);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  // Depth first without following links: a link inside goes, never what it points at.
  return ::remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

bool RemoveTree(const std::string& folder) {
  if (folder.empty()) return true;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return ::remove(folder.c_str()) == 0;
  return ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace

StorageFolders StorageFoldersOf(const std::u16string& owner) {
  const std::string name = ToNarrow(owner);
  if (!name.empty() && !IsStorageOwnerName(name)) return {};
  const std::string data = xdg::FindDataHome();
  const std::string cache = xdg::FindCacheHome();
  if (data.empty() || cache.empty()) return {};
  return {FromNarrow(StorageFolderUnder(data, name)), FromNarrow(StorageFolderUnder(cache, name))};
}

bool SharedStorageHoldsData() {
  const std::string data = xdg::FindDataHome();
  if (data.empty()) return false;
  DIR* folder = ::opendir(StorageFolderUnder(data, std::string()).c_str());
  if (!folder) return false;
  // Anything but the Wisplets' own folders was kept there by the web view of an earlier run.
  bool holds = false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || IsStorageOwnerName(name)) continue;
    holds = true;
    break;
  }
  ::closedir(folder);
  return holds;
}

bool RemoveStorageFolders(const std::u16string& owner) {
  if (owner.empty()) return false;
  const StorageFolders folders = StorageFoldersOf(owner);
  if (folders.data.empty()) return false;
  const bool data = RemoveTree(ToNarrow(folders.data));
  const bool cache = RemoveTree(ToNarrow(folders.cache));
  return data && cache;
}

std::u16string GetRoamingDataFolder() {
  return CreatedFolder(xdg::FindDataHome());
}

std::u16string GetDesktopFolder() {
  return CreatedFolder(xdg::FindDesktopFolder());
}

std::u16string GetTempFolder() {
  for (const char16_t* name : {u"TMP", u"TMPDIR"}) {
    const std::optional<std::u16string> value = GetEnv(name);
    if (value && !value->empty() && IsDirectory(*value)) {
      // A relative value is anchored now, so names made from it stay valid if the current
      // folder changes later.
      const std::u16string absolute = MakeAbsolutePath(*value);
      if (!absolute.empty()) return absolute;
    }
  }
  return u"/tmp";
}

std::u16string ShortcutFileSuffix() {
  return u".desktop";
}

}  // namespace wisplets::platform
