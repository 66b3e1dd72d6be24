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
