// The user's folders on Linux. The XDG folders come from the one resolver of them
// (XdgPaths.h), which reads the environment on each call, so tests can point HOME, the XDG_*
// variables, TMP and TMPDIR at temporary folders.
#include <optional>
#include <string>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets::platform {
namespace {

// The folder, created when it is missing; empty when there is none or it cannot be made.
std::u16string CreatedFolder(const std::string& folder) {
  if (folder.empty()) return std::u16string();
  const std::u16string path = FromNarrow(folder);
  return CreateFolders(path) ? path : std::u16string();
}

}  // namespace

std::u16string GetRoamingDataFolder() {
  return CreatedFolder(xdg::FindDataHome());
}

std::u16string GetDesktopFolder() {
  return CreatedFolder(xdg::FindDesktopFolder());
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
