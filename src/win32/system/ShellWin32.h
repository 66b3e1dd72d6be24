// The shell on Windows: ShellExecuteW for this program and for addresses, shell links for
// desktop shortcuts.
#pragma once

#include "platform/Shell.h"

namespace wisplets {

class CWin32Shell : public IShell {
 public:
  bool LaunchSelf(const std::u16string& parameters) override;
  // Only web ("http:", "https:") and mail ("mailto:") addresses are opened.
  bool OpenAddress(const std::u16string& address) override;
  // `target` is expected to be absolute already. Returns the HRESULT of the first failing
  // step, or S_OK.
  long WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                     const std::u16string& description, const std::u16string& linkPath,
                     const std::u16string& iconPath) override;
};

}  // namespace wisplets
