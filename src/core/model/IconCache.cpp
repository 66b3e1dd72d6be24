#include "model/IconCache.h"

#include "model/AppStore.h"
#include "platform/Files.h"

namespace wisplets {

std::u16string GetIconCachePath(const std::u16string& keyName) {
  // Without an application data folder there is no cache: a path built from the empty text
  // would point into the root folder.
  const std::u16string appData = GetAppDataFolder();
  if (appData.empty()) return {};
  const std::u16string folder = platform::JoinPath(appData, u"icon-cache");
  platform::CreateFolder(folder);
  return platform::JoinPath(folder, keyName + u".ico");
}

}  // namespace wisplets
