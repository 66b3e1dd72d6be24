// The "RegServer" and "UnregServer" jobs on Windows: the program's AppID entries and the
// registration of its type library.
//
// Both go to HKEY_CLASSES_ROOT, the machine's classes, when the process may write there (an
// installer that runs elevated). A start without that right registers for the current user
// instead (HKEY_CURRENT_USER\Software\Classes and the per-user type-library call), which
// HKEY_CLASSES_ROOT shows to that user, so that registering never needs an administrator.
#pragma once

#include <string>

#include "platform/Registration.h"

namespace wisplets::win32 {

class CAutomationRegistration : public IRegistration {
 public:
  // `modulePath`: the executable whose resources hold the type library (TYPELIB 1).
  explicit CAutomationRegistration(std::wstring modulePath);

  // Writes the AppID entries, then registers the type library. The exit code is the COM
  // result of the type-library step (0 on success); a failed AppID step gives its own code
  // and registers no type library.
  int Register(std::u16string& report) override;
  // Removes the AppID entries (never the AppID key itself) from both places, then
  // unregisters the type library from both; the exit code is the COM result of that last
  // step: 0 when a registration was removed from either place.
  int Unregister(std::u16string& report) override;

 private:
  std::wstring modulePath_;
};

}  // namespace wisplets::win32
