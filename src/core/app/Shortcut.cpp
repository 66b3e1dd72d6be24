#include "app/Shortcut.h"

#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Services.h"
#include "platform/Shell.h"

namespace wisplets {

long CreateShortcut(const std::u16string& targetPath, const std::u16string& arguments,
                    const std::u16string& description, const std::u16string& linkPath,
                    const std::u16string& iconPath) {
  if (targetPath.empty()) return kShortcutFailed;
  const std::u16string absoluteTarget = platform::MakeAbsolutePath(targetPath);
  if (absoluteTarget.empty()) return kShortcutFailed;
  IShell* shell = CurrentServices().shell;
  if (!shell) return kShortcutFailed;
  return shell->WriteShortcut(absoluteTarget, arguments, description, linkPath, iconPath);
}

namespace {

// Cuts `name` so that it and `suffix` fit in one file name, never inside a character.
std::u16string FitFileName(std::u16string name, const std::u16string& suffix) {
  const size_t suffixBytes = Utf16ToUtf8(suffix).size();
  while (!name.empty() && Utf16ToUtf8(name).size() + suffixBytes > kMaxFileNameBytes) {
    const bool lowSurrogate = name.back() >= 0xDC00 && name.back() <= 0xDFFF;
    name.pop_back();
    if (lowSurrogate && !name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) {
      name.pop_back();
    }
  }
  return name + suffix;
}

}  // namespace

std::u16string DesktopShortcutPath(const std::u16string& displayName) {
  // The display name comes from a page title or an extension file: it must name a file in the
  // desktop folder and nothing else, so names that could reach another folder get no shortcut.
  if (displayName.empty() || displayName == u"." || displayName == u"..") return {};
  if (displayName.find_first_of(std::u16string(u"/\\\0", 3)) != std::u16string::npos) return {};
  const std::u16string desktop = platform::GetDesktopFolder();
  if (desktop.empty()) return {};
  // A title may hold line breaks, which no file name should.
  std::u16string name = displayName;
  for (char16_t& unit : name) {
    if (unit == u'\r' || unit == u'\n') unit = u' ';
  }
  return platform::JoinPath(desktop, FitFileName(name, platform::ShortcutFileSuffix()));
}

}  // namespace wisplets
