// The shell seam: starting this program again, opening addresses in the user's default
// browser and writing desktop shortcuts.
#pragma once

#include <string>

namespace wisplets {

class IShell {
 public:
  virtual ~IShell() = default;
  // Starts a new process of this program's own executable with `parameters` as its one
  // argument (no shell involved): no character in it starts another argument or makes it a
  // command of the new process. False when it did not start.
  virtual bool LaunchSelf(const std::u16string& parameters) = 0;
  // Opens an address with the user's default handler.
  virtual bool OpenAddress(const std::u16string& address) = 0;
  // Writes a shortcut file that starts `target` with `arguments` as its one argument; 0 on
  // success, else the failing step's result code.
  virtual long WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                             const std::u16string& description, const std::u16string& linkPath,
                             const std::u16string& iconPath) = 0;
};

}  // namespace wisplets
