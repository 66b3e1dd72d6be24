// The installed launcher of one Wisplet: $XDG_DATA_HOME/applications/wisplets-<key name>.desktop
// (mode 0644), which starts the program with the Wisplet's address and names the Wisplet's
// window class in StartupWMClass, so that taskbars and docks group its windows under its own
// name and icon instead of the program's.
#pragma once

#include <string>

#include "platform/Registration.h"

namespace wisplets {

// The entry's text for `program` (an absolute path). Empty when the key name cannot be part of
// a desktop file id (only ASCII letters, digits, "-" and "_" can).
std::string WispletLauncherText(const std::string& program, const WispletLauncher& launcher);

// The entry's path, or empty when there is no home folder or the key name cannot name one.
std::string WispletLauncherPath(const std::u16string& keyName);

// Writes the entry when its text differs from the one installed; false when it cannot.
bool WriteWispletLauncher(const std::string& program, const WispletLauncher& launcher);

// Removes the entry; a missing one is fine.
bool RemoveWispletLauncherFile(const std::u16string& keyName);

}  // namespace wisplets
