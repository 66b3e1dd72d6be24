// The shell on Windows: ShellExecuteW for this program and for addresses, shell links for
// desktop shortcuts.
#pragma once

#include <string>

#include "platform/Shell.h"

namespace wisplets {

// `text` as one argument of this program's command line: as it is when it holds no blank, tab
// or quote and does not begin like a switch ("-", "/"), else in quotes, without quotes of its
// own. The program reads its address with quotes dropped and takes only an unquoted last
// argument as a command, so the text arrives whole and never names a command.
std::u16string OneProgramArgument(const std::u16string& text);

class CWin32Shell : public IShell {
 public:
  // The parameters go as one argument (OneProgramArgument).
  bool LaunchSelf(const std::u16string& parameters) override;
  // Only web ("http:", "https:") and mail ("mailto:") addresses are opened; quotes and blanks in
  // them go to the handler escaped (%22, %20).
  bool OpenAddress(const std::u16string& address) override;
  // `target` is expected to be absolute already; `arguments` go as one argument
  // (OneProgramArgument). Returns the HRESULT of the first failing step, or S_OK.
  long WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                     const std::u16string& description, const std::u16string& linkPath,
                     const std::u16string& iconPath) override;
};

}  // namespace wisplets
