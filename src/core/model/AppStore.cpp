#include "model/AppStore.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets {

CRegKey OpenAppKey() {
  IRegistry* registry = CurrentServices().registry;
  if (!registry) return CRegKey();
  return CRegKey(registry->OpenRoot(RegRoot::CurrentUser)).Create(kAppKeyPath);
}

std::u16string ReadRegString(const CRegKey& key, const std::u16string& valueName) {
  // The whole value is returned, whatever its length: page preferences grow without limit.
  std::u16string text;
  if (!key.QueryString(valueName, text)) return {};
  return text;
}

std::u16string GetMachineId() {
  const std::u16string magic = ReadRegString(OpenAppKey(), u"magic");
  std::u16string id;
  id.reserve(magic.size());
  for (char16_t c : magic) {
    if (c != u'{' && c != u'}' && c != u'-') id += c;
  }
  return platform::ToLower(id);
}

std::u16string GetAppDataFolder() {
  std::u16string folder = platform::GetRoamingDataFolder();
  if (folder.empty()) return {};
  for (const char16_t* part : {u"Veltrix", u"Wisplets"}) {
    folder = platform::JoinPath(folder, part);
    platform::CreateFolder(folder);  // an existing folder is fine; the result is not needed
  }
  return folder;
}

std::u16string GetModulePath() {
  return platform::GetExecutablePath();
}

}  // namespace wisplets
