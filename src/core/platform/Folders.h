// The user's folders, one implementation per platform.
#pragma once

#include <string>

namespace wisplets::platform {

// The user's roaming application data folder (created if missing), or empty on failure.
// Linux: $XDG_DATA_HOME, else ~/.local/share (platform/linux/XdgPaths.h has the rules).
// Windows: %APPDATA% when it is an absolute path (Windows sets it to the shell's folder for
// every process, and a test can move it), else the shell's roaming application data folder.
std::u16string GetRoamingDataFolder();

// The user's desktop folder (created if missing), or empty when there is none. Linux: the
// XDG desktop directory of user-dirs.dirs, else ~/Desktop.
std::u16string GetDesktopFolder();

// The folder for temporary files. Windows: TMP when it names an existing folder, else the root
// of the current drive, else the current folder. Linux: TMP when it names an existing folder,
// else TMPDIR, else the system's temporary folder.
std::u16string GetTempFolder();

}  // namespace wisplets::platform

namespace wisplets::platform {
// The file name ending of a desktop shortcut: ".lnk" on Windows, ".desktop" on Linux.
std::u16string ShortcutFileSuffix();
}  // namespace wisplets::platform

namespace wisplets::platform {

// The folders a storage keeps a web view's browser data (cookies, local storage, IndexedDB,
// service workers) and its cache in. `owner` is the key name of the Wisplet whose storage it
// is; empty names the one folder pair every Wisplet shared before each got its own. Linux:
// $XDG_DATA_HOME/wisplets[/<owner>] and $XDG_CACHE_HOME/wisplets[/<owner>]. Windows keeps
// the system browser's storage and has none of these: both are empty there, as they are when
// no home folder is known or `owner` cannot name a folder.
struct StorageFolders {
  std::u16string data;
  std::u16string cache;
};
StorageFolders StorageFoldersOf(const std::u16string& owner);

// Whether the shared folder pair holds what an earlier run of the program kept there.
bool SharedStorageHoldsData();

// Removes a Wisplet's own data and cache folders with everything in them (symbolic links are
// removed, never followed). The shared folders are never removed: an empty `owner` does
// nothing and gives false. True when nothing of them is left.
bool RemoveStorageFolders(const std::u16string& owner);

}  // namespace wisplets::platform
