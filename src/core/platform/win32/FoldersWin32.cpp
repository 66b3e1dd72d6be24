// The user's folders on Windows, from the shell's known folders and the environment.
#include <shlobj.h>
#include <windows.h>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/win32/WideText.h"

namespace wisplets::platform {
namespace {

std::u16string ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
    return std::u16string();
  }
  return win32::FromWide(std::wstring(path));
}

std::u16string CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::u16string();
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, &buffer[0]);
  if (length == 0 || length >= needed) return std::u16string();
  buffer.resize(length);
  return win32::FromWide(buffer);
}

// "X:\..." (or "X:/...") or a UNC path "\\server\...".
bool IsAbsolutePath(const std::u16string& path) {
  if (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) {
    const char16_t drive = path[0];
    return (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
  }
  return path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\' && path[2] != u'\\';
}

}  // namespace

// Windows sets APPDATA for every process to this very folder, so reading it first changes
// nothing for a normal start; it lets a process be given a folder of its own the way
// XDG_DATA_HOME moves the folder on Linux, which is how the tests keep the program out of the
// user's own folder. A value that is not an absolute path is ignored, as it would move with the
// current folder; a folder named there that cannot be made is a failure, as it is on Linux.
std::u16string GetRoamingDataFolder() {
  const std::optional<std::u16string> appData = GetEnv(u"APPDATA");
  if (appData && IsAbsolutePath(*appData)) {
    return CreateFolders(*appData) ? *appData : std::u16string();
  }
  return ShellFolder(CSIDL_APPDATA | CSIDL_FLAG_CREATE);
}

std::u16string GetDesktopFolder() {
  return ShellFolder(CSIDL_DESKTOPDIRECTORY);
}

std::u16string GetTempFolder() {
  const std::optional<std::u16string> tmp = GetEnv(u"TMP");
  if (tmp && IsDirectory(*tmp)) return *tmp;
  // "\" made absolute is the root of the current drive ("C:\", or "\\server\share\" when the
  // current folder is on a network share).
  const std::u16string root = MakeAbsolutePath(u"\\");
  if (!root.empty() && IsDirectory(root)) return root;
  const std::u16string current = CurrentFolder();
  return current.empty() ? std::u16string(u".") : current;
}

std::u16string ShortcutFileSuffix() {
  return u".lnk";
}

}  // namespace wisplets::platform

namespace wisplets::platform {

// The system's browser control keeps its cookies and caches in the user's own browser storage.
StorageFolders StorageFoldersOf(const std::u16string&) {
  return {};
}

bool SharedStorageHoldsData() {
  return false;
}

bool RemoveStorageFolders(const std::u16string&) {
  return true;
}

}  // namespace wisplets::platform
