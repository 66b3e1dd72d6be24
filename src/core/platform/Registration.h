// The seam for registering the program with the system (the "RegServer" and "UnregServer"
// jobs). On Windows this is the automation registration; on Linux the desktop entry, its URL
// scheme association and the log-on entry.
#pragma once

#include <string>

namespace wisplets {

struct WispletLauncher {
  std::u16string keyName;
  std::u16string name;      // the display name
  std::u16string address;   // what starting it opens, as the Wisplet's command line carried it
  std::u16string iconPath;  // the icon cache file; empty when there is none yet
};

class IRegistration {
 public:
  virtual ~IRegistration() = default;
  // Both return the process exit code: 0 on success. `report` receives one line per item
  // written or removed, for the user.
  virtual int Register(std::u16string& report) = 0;
  virtual int Unregister(std::u16string& report) = 0;

  // The launcher of one Wisplet that the desktop installs, so that taskbars and docks group
  // the Wisplet's windows under its own name and icon. Systems that group windows otherwise
  // have none: there both do nothing. Each returns false when the file could not be written or
  // removed.
  virtual bool InstallWispletLauncher(const WispletLauncher& launcher);
  virtual bool RemoveWispletLauncher(const std::u16string& keyName);
};

// The window class of a Wisplet's windows, which its launcher names: "wisplets-<key name>".
std::u16string WispletWindowClass(const std::u16string& keyName);

}  // namespace wisplets
