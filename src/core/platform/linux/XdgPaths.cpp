#include "platform/linux/XdgPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace wisplets::platform::xdg {
namespace {

bool IsAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

// Drops the "/" at the end of a folder, so that joined names never hold "//"; "/" stays.
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The variable when it holds an absolute path, else empty: the XDG base directory rules ignore
// relative values, and an empty one means the same as none.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !IsAbsolute(value)) return std::string();
  return WithoutTrailingSlashes(value);
}

// The home folder of this user's entry in the password database, for processes started
// without HOME (services, some launchers).
std::string PasswordDatabaseHome() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int result = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (result == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (result != 0 || found == nullptr || found->pw_dir == nullptr) return std::string();
    return IsAbsolute(found->pw_dir) ? WithoutTrailingSlashes(found->pw_dir) : std::string();
  }
}

// A base folder: the variable when it counts, else the default below the home folder.
std::string BaseFolder(const char* variable, const char* belowHome) {
  std::string folder = AbsoluteVariable(variable);
  if (!folder.empty()) return folder;
  return JoinFolder(FindHomeFolder(), belowHome);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs text, or empty. Its lines look like
//   XDG_DESKTOP_DIR="$HOME/Desktop"
// and the value is either "$HOME" followed by nothing or by "/...", or an absolute path.
// A backslash takes the next character literally, as the shell that reads the file would.
// Later lines replace earlier ones.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home) {
  static const std::string kKey = "XDG_DESKTOP_DIR";
  static const std::string kHome = "$HOME";
  std::string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t at = start;
    start = end + 1;
    while (at < end && IsBlank(text[at])) ++at;
    if (text.compare(at, kKey.size(), kKey) != 0) continue;
    at += kKey.size();
    while (at < end && IsBlank(text[at])) ++at;
    if (at >= end || text[at] != '=') continue;
    ++at;
    while (at < end && IsBlank(text[at])) ++at;
    if (at >= end || text[at] != '"') continue;
    ++at;
    std::string value;
    bool closed = false;
    for (; at < end; ++at) {
      if (text[at] == '\\' && at + 1 < end) {
        value += text[++at];
      } else if (text[at] == '"') {
        closed = true;
        break;
      } else {
        value += text[at];
      }
    }
    if (!closed) continue;
    if (value.compare(0, kHome.size(), kHome) == 0 &&
        (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      if (home.empty()) continue;
      result = WithoutTrailingSlashes(home + value.substr(kHome.size()));
    } else if (IsAbsolute(value)) {
      result = WithoutTrailingSlashes(value);
    }
  }
  return result;
}

}  // namespace

std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return std::string();
  size_t skip = 0;
  while (skip < name.size() && name[skip] == '/') ++skip;
  std::string joined = folder;
  if (joined.back() != '/') joined += '/';
  joined.append(name, skip, std::string::npos);
  return joined;
}

std::string FindHomeFolder() {
  const std::string home = AbsoluteVariable("HOME");
  return home.empty() ? PasswordDatabaseHome() : home;
}

std::string FindDataHome() {
  return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string FindConfigHome() {
  return BaseFolder("XDG_CONFIG_HOME", ".config");
}

std::string FindCacheHome() {
  return BaseFolder("XDG_CACHE_HOME", ".cache");
}

std::string FindRuntimeFolder() {
  const std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
  if (runtime.empty()) return std::string();
  // Do not accept a folder that another user owns or may enter: the program puts the socket of
  // its page interface there, and the folder's rights are what keep other users from it.
  struct stat info {};
  if (stat(runtime.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::string();
  if (info.st_uid != geteuid() || (info.st_mode & 0777) != 0700) return std::string();
  return runtime;
}

std::string FindDesktopFolder() {
  const std::string home = FindHomeFolder();
  const std::string config = FindConfigHome();
  std::string desktop;
  if (!config.empty()) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(FromNarrow(JoinFolder(config, "user-dirs.dirs")), bytes)) {
      desktop = DesktopFromUserDirs(std::string(bytes.begin(), bytes.end()), home);
    }
  }
  return desktop.empty() ? JoinFolder(home, "Desktop") : desktop;
}

}  // namespace wisplets::platform::xdg
