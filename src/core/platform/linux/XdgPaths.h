// The user's folders on Linux, after the XDG Base Directory Specification and the XDG user
// directories (user-dirs.dirs). This is the one place of the program that reads HOME and the
// XDG_* folder variables: the settings store, the application data folder, the web view's data
// and cache, the desktop folder, the desktop entries, mimeapps.list, the log-on entry and the
// page interface's socket folder all take their folders from here.
//
// The rules, one set for every caller:
//   home     HOME when it is an absolute path, else the home folder of this user's entry in
//            the password database; empty when neither gives an absolute path
//   data     XDG_DATA_HOME when it is an absolute path, else <home>/.local/share
//   config   XDG_CONFIG_HOME when it is an absolute path, else <home>/.config
//   cache    XDG_CACHE_HOME when it is an absolute path, else <home>/.cache
//   runtime  XDG_RUNTIME_DIR when it names a folder of this user's that nobody else may enter
//            (mode 0700), as the XDG base directory rules promise; else empty (there is no default)
//   desktop  XDG_DESKTOP_DIR in <config>/user-dirs.dirs ("$HOME/..." or an absolute path),
//            else <home>/Desktop
// A variable that is empty or holds a relative path counts as unset, as those rules ask.
// A folder that needs the home folder is empty when there is none.
//
// Everything is read anew on every call and nothing is created, so a test points a whole run
// at a temporary root by setting HOME and the XDG variables in one place. Paths are in the
// system's form (bytes, UTF-8 by convention), without a trailing "/" unless they are "/".
#pragma once

#include <string>

namespace wisplets::platform::xdg {

std::string FindHomeFolder();
std::string FindDataHome();
std::string FindConfigHome();
std::string FindCacheHome();
std::string FindRuntimeFolder();
std::string FindDesktopFolder();

// `folder` and the relative `name` with one "/" between them. Empty when `folder` is empty, so
// a folder that could not be found never turns into a path relative to the current folder.
std::string JoinFolder(const std::string& folder, const std::string& name);

}  // namespace wisplets::platform::xdg
