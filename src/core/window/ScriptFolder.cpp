#include "window/ScriptFolder.h"

#include "platform/Files.h"

namespace wisplets {

std::u16string OverrideScriptsFolder(const std::u16string& programPath) {
  // The program's folder is everything before the last separator. Both separators count, so
  // a Windows path is understood on either system. The whole path is the program's file: the
  // module path never carries quotes or arguments, so no ".exe" anchoring is needed.
  const size_t last = programPath.find_last_of(u"/\\");
  if (last == std::u16string::npos) return {};
  // A program in the root folder keeps the root as its folder.
  const std::u16string folder = programPath.substr(0, last == 0 ? 1 : last);
  for (const std::u16string& candidate :
       {platform::JoinPath(platform::JoinPath(folder, u".."), u"javascripts"),
        platform::JoinPath(folder, u"javascripts")}) {
    if (platform::IsDirectory(candidate)) return candidate;
  }
  return {};
}

}  // namespace wisplets
