// The user's folders on Linux, after the XDG Base Directory and XDG user directories rules.
// Everything is read from the environment on each call, so tests can point HOME, the XDG_*
// variables, TMP and TMPDIR at temporary folders.
#include <optional>
#include <string>
#include <vector>

#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/System.h"

namespace wisplets::platform {
namespace {

bool IsAbsolute(const std::u16string& path) {
  return !path.empty() && path.front() == u'/';
}

// An environment variable that holds an absolute path, or empty. The XDG rules ignore
// relative values.
std::u16string AbsoluteEnv(const std::u16string& name) {
  const std::optional<std::u16string> value = GetEnv(name);
  return value && IsAbsolute(*value) ? *value : std::u16string();
}

std::u16string Home() {
  return AbsoluteEnv(u"HOME");
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs text, or empty. Its lines look like
//   XDG_DESKTOP_DIR="$HOME/Desktop"
// and the value is either "$HOME" followed by nothing or by "/...", or an absolute path.
// A backslash takes the next character literally, as the shell that reads the file would.
// Later lines replace earlier ones.
std::u16string DesktopFromUserDirs(const std::u16string& text, const std::u16string& home) {
  static const std::u16string kKey = u"XDG_DESKTOP_DIR";
  std::u16string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    size_t at = start;
    start = end + 1;
    while (at < end && IsBlank(text[at])) ++at;
    if (text.compare(at, kKey.size(), kKey) != 0) continue;
    at += kKey.size();
    while (at < end && IsBlank(text[at])) ++at;
    if (at >= end || text[at] != u'=') continue;
    ++at;
    while (at < end && IsBlank(text[at])) ++at;
    if (at >= end || text[at] != u'"') continue;
    ++at;
    std::u16string value;
    bool closed = false;
    for (; at < end; ++at) {
      if (text[at] == u'\\' && at + 1 < end) {
        value += text[++at];
      } else if (text[at] == u'"') {
        closed = true;
        break;
      } else {
        value += text[at];
      }
    }
    if (!closed) continue;
    static const std::u16string kHome = u"$HOME";
    if (value.compare(0, kHome.size(), kHome) == 0 &&
        (value.size() == kHome.size() || value[kHome.size()] == u'/')) {
      if (home.empty()) continue;
      result = home + value.substr(kHome.size());
    } else if (IsAbsolute(value)) {
      result = value;
    }
  }
  return result;
}

std::u16string ReadUtf8File(const std::u16string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return std::u16string();
  return Utf8ToUtf16(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

std::u16string GetRoamingDataFolder() {
  std::u16string folder = AbsoluteEnv(u"XDG_DATA_HOME");
  if (folder.empty()) {
    const std::u16string home = Home();
    if (home.empty()) return std::u16string();
    folder = JoinPath(home, u".local/share");
  }
  return CreateFolders(folder) ? folder : std::u16string();
}

std::u16string GetDesktopFolder() {
  const std::u16string home = Home();
  std::u16string config = AbsoluteEnv(u"XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = JoinPath(home, u".config");
  std::u16string desktop;
  if (!config.empty()) {
    desktop = DesktopFromUserDirs(ReadUtf8File(JoinPath(config, u"user-dirs.dirs")), home);
  }
  if (desktop.empty()) {
    if (home.empty()) return std::u16string();
    desktop = JoinPath(home, u"Desktop");
  }
  return CreateFolders(desktop) ? desktop : std::u16string();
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
