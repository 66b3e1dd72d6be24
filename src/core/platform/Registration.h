// The seam for registering the program with the system (the "RegServer" and "UnregServer"
// jobs). On Windows this is the automation registration; on Linux the desktop entry, its URL
// scheme association and the log-on entry.
#pragma once

#include <string>

namespace wisplets {

class IRegistration {
 public:
  virtual ~IRegistration() = default;
  // Both return the process exit code: 0 on success. `report` receives one line per item
  // written or removed, for the user.
  virtual int Register(std::u16string& report) = 0;
  virtual int Unregister(std::u16string& report) = 0;
};

}  // namespace wisplets
