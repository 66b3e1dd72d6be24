// The shell services on Linux: starting this program again, opening web and mail addresses
// with the user's default handler (GIO), and desktop shortcuts as Desktop Entry launchers.
#pragma once

#include <string>

#include "platform/Shell.h"

namespace wisplets {

class CShellLinux : public IShell {
 public:
  // `executable` replaces this program's own executable for LaunchSelf; tests pass a stand-in
  // that records its arguments. Empty means this program (/proc/self/exe).
  explicit CShellLinux(std::u16string executable = {});

  bool LaunchSelf(const std::u16string& parameters) override;
  bool OpenAddress(const std::u16string& address) override;
  long WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                     const std::u16string& description, const std::u16string& linkPath,
                     const std::u16string& iconPath) override;

  // The result codes of WriteShortcut, in the form the Windows shell reports them.
  static constexpr long kFailed = static_cast<long>(0x80004005L);           // E_FAIL
  static constexpr long kInvalidArgument = static_cast<long>(0x80070057L);  // E_INVALIDARG

  // True for addresses that OpenAddress hands on: the http, https and mailto schemes (any
  // case), with no control characters.
  static bool IsOpenableAddress(const std::u16string& address);

 private:
  std::u16string executable_;
};

}  // namespace wisplets
