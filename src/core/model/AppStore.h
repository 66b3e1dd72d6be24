// The application's settings store and folders.
//
// Stored layout. Keys under HKEY_CURRENT_USER (on Linux, the same tree in the SQLite database
// $XDG_CONFIG_HOME/Veltrix/Wisplets/store.sqlite3, default ~/.config):
//
//   Software\Veltrix\Wisplets                  the application key
//     "magic"              REG_SZ    the machine's identity, a GUID in registry text form
//                                    ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}); written by the
//                                    install job when missing, read by GetMachineId
//     "last_update_check"  REG_DWORD seconds since 1970-01-01 UTC of the last update check
//                                    that went to the network (missing counts as 0)
//     "service_host"       REG_SZ    setting: host or host:port of the service host; empty
//                                    turns every request to it off
//     "tutorial_url"       REG_SZ    setting: the tutorial video's address
//     "update_publisher"   REG_SZ    setting: the identity installers must be signed by
//     "memory_limit_mb"    REG_SZ    setting: each web process's memory limit in megabytes,
//                                    decimal digits; "0" WebKit's own (MemoryLimit.h)
//     "storage_layout"     REG_DWORD 1 once the Wisplets stored before each got storage of its
//                                    own were given "storage" = "shared" (WispletStorage.h)
//     Wisplets\<key name>             one key per saved Wisplet; the key name is the MD5 of
//                                    the address as the command line carried it (Md5.h)
//       "url"      REG_SZ  the address as the command line carried it
//       "name"     REG_SZ  the display name
//       "startup"  REG_SZ  "yes" (any case) when opened at log-on; emptied, not deleted
//       "values"   REG_SZ  the page preferences, one JSON text; any length
//       "dim"      REG_SZ  the placement, "%c,%d,%d,%d,%d" (Placement.h)
//       "script_consent"  REG_SZ  32 hex digits: the MD5 of the downloaded extension script
//                                 text the user agreed to run; missing or different: ask
//       "storage"  REG_SZ  whose browser storage the Wisplet uses (Linux): empty or missing
//                          its own, "shared" the one every Wisplet shared before, or another
//                          Wisplet's key name to share that one's sign-ins; a value naming a
//                          missing key, the Wisplet itself, or one that shares onward counts
//                          as empty (WispletStorage.h)
//       "zoom"     REG_SZ  the page zoom factor as decimal text ("1.25" for 125 %); missing
//                          means 1; removed at 1 (PageZoom.h)
//       "keep_session"  REG_SZ  "no" (any case): the Wisplet's session cookies are neither kept
//                               at its exit nor restored at its start; else they are
//       "muted"    REG_SZ  "yes" (any case): the pages' notification popups show nothing;
//                          removed when unmuted (WispletMute.h)
//       "inside_hosts"  REG_SZ  other sites whose new windows open as the Wisplet's popups (their
//                               pages without window.external) instead of in the default
//                               browser: host names without port, blank-separated; a leading
//                               "*." covers the sub-domains; missing or empty: none
//                               (InsideHosts.h)
//       "sleep_after_minutes"  REG_SZ  decimal minutes after which the hidden Wisplet's page
//                                      lets its web process go; missing or 0: never
//                                      (PageSleep.h)
//
// Files, in the application data folder (GetAppDataFolder: the roaming application data
// folder + Veltrix/Wisplets; on Linux $XDG_DATA_HOME, default ~/.local/share):
//   icon-cache/<key name>.ico   a Wisplet's icon (IconCache.h)
//   js.error.log                the page script error log
// The web view's own data (Linux), folders 0700: a Wisplet's cookies and storage in
// $XDG_DATA_HOME/wisplets/<key name>, its cache in $XDG_CACHE_HOME/wisplets/<key name>; the
// storage "shared" directly in $XDG_DATA_HOME/wisplets and $XDG_CACHE_HOME/wisplets.
// In a storage's data folder, session-cookies.txt (0600): its session cookies, kept at a
// Wisplet's exit and restored when its web context starts (SessionCookieFile.h).
// A Wisplet's launcher (Linux): $XDG_DATA_HOME/applications/wisplets-<key name>.desktop, whose
// StartupWMClass is its windows' class "wisplets-<key name>"; removed by the manager's Delete.
// Temporary files "wisplets-<pid>-<tid>-<n>" in the temporary folder (TextHelpers.h).
//
// Every operation opens its key anew and closes it again; nothing is cached in memory.
#pragma once

#include <string>

#include "platform/Registry.h"

namespace wisplets {

inline constexpr char16_t kAppKeyPath[] = u"Software\\Veltrix\\Wisplets";
inline constexpr char16_t kWispletsSubKey[] = u"Wisplets";

// The application key, created when missing. Holds no key when the store cannot be used.
CRegKey OpenAppKey();

// A value's whole text (cut at its first NUL); the empty text when it is missing or the key
// holds nothing.
std::u16string ReadRegString(const CRegKey& key, const std::u16string& valueName);

// "magic" without braces and hyphens, lower-cased; empty when missing.
std::u16string GetMachineId();

// The application data folder without a trailing separator (created on every call), or empty.
std::u16string GetAppDataFolder();

// The full path of this program's executable.
std::u16string GetModulePath();

}  // namespace wisplets
