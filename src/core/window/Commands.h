// The site window's command ids: its window menu, the page's own menu entries and the keys.
#pragma once

namespace wisplets {

// Window menu and keyboard command ids.
enum CommandId : int {
  kCmdCancel = 2,  // the close box and Escape
  kCmdPreferences = 32775,
  kCmdExit = 32776,
  kCmdDesktopShortcut = 32778,
  kCmdOpenConsole = 32785,
  kCmdClearPreferences = 32787,
  kCmdKeepInside = 32790,  // keeps the host last handed to the default browser inside
  kCmdToggleMute = 32791,  // mutes or unmutes the pages' notification popups
  kCmdFirstPageItem = 10000,
  kCmdLastPageItem = 11000,
};

// The message loop's exit code when "Exit" ends it.
inline constexpr int kExitCode = 32776;

}  // namespace wisplets
