// Desktop shortcuts that start a Wisplet.
#pragma once

#include <string>

namespace wisplets {

// Writes a shortcut at `linkPath` that starts `targetPath` (made absolute) with `arguments`
// unchanged, with `description` and the icon file. 0 on success, else the failing step's
// code (E_FAIL's value when the target cannot be made absolute).
long CreateShortcut(const std::u16string& targetPath, const std::u16string& arguments,
                    const std::u16string& description, const std::u16string& linkPath,
                    const std::u16string& iconPath);

// The shortcut file path on the desktop for a display name, or empty when there is no desktop
// folder or the name could leave it (a path separator, "." or "..", an empty name). Line
// breaks in the name become blanks, and a name too long for a file name is shortened, its
// suffix kept.
std::u16string DesktopShortcutPath(const std::u16string& displayName);

// The longest file name the file systems take: 255 bytes (Linux, in UTF-8) or 255 units
// (Windows); counting UTF-8 bytes keeps within both.
inline constexpr size_t kMaxFileNameBytes = 255;

inline constexpr long kShortcutFailed = static_cast<long>(0x80004005L);  // E_FAIL

}  // namespace wisplets
