#include "app/Shortcut.h"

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

std::u16string DesktopShortcutPath(const std::u16string& displayName) {
  // The display name comes from a page title or an extension file: it must name a file in the
  // desktop folder and nothing else, so names that could reach another folder get no shortcut.
  if (displayName.empty() || displayName == u"." || displayName == u"..") return {};
  if (displayName.find_first_of(std::u16string(u"/\\\0", 3)) != std::u16string::npos) return {};
  const std::u16string desktop = platform::GetDesktopFolder();
  if (desktop.empty()) return {};
  return platform::JoinPath(desktop, displayName + platform::ShortcutFileSuffix());
}

}  // namespace wisplets
