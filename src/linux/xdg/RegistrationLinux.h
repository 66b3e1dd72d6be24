// Registering the program on Linux, for the current user: the program's desktop entry with the
// wisplets: address scheme, the scheme's default application in mimeapps.list, and the log-on
// (autostart) entry that runs the start-up job.
//
// Files, in the folders of platform/linux/XdgPaths.h ($XDG_DATA_HOME defaults to
// ~/.local/share, $XDG_CONFIG_HOME to ~/.config; a relative value is ignored), each written
// whole (platform::WriteWholeFile) with mode 0644, mimeapps.list keeping its own:
//   $XDG_DATA_HOME/applications/wisplets.desktop       the program: Exec=<program> %u,
//                                                       MimeType=x-scheme-handler/wisplets;
//   $XDG_CONFIG_HOME/mimeapps.list                      [Default Applications]
//                                                       x-scheme-handler/wisplets=wisplets.desktop;
//   $XDG_CONFIG_HOME/autostart/wisplets-startup.desktop Exec=<program> -startup
// A program whose path holds "%" is started through /bin/sh in both Exec lines (DesktopEntry.h
// says why). Unregistering removes the two entries and the mimeapps.list line, and leaves every
// other line of mimeapps.list alone.
#pragma once

#include <string>

#include "platform/Registration.h"

namespace wisplets {

class CRegistrationLinux : public IRegistration {
 public:
  // `executable` replaces this program's own path in the entries; tests pass one. Empty means
  // this program.
  explicit CRegistrationLinux(std::u16string executable = {});

  // 0 when every file was written, 1 when any could not be, or when the program's path cannot
  // be written into an entry or names nothing that can run (then nothing is written).
  int Register(std::u16string& report) override;
  // 0 when every file is gone (a file that was not there is fine), 1 when any could not be
  // removed or rewritten.
  int Unregister(std::u16string& report) override;
  // The Wisplet's launcher (WispletLauncherFile.h).
  bool InstallWispletLauncher(const WispletLauncher& launcher) override;
  bool RemoveWispletLauncher(const std::u16string& keyName) override;

 private:
  std::string ProgramPath() const;

  std::u16string executable_;
};

}  // namespace wisplets
