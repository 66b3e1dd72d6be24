// The "RegServer" and "UnregServer" jobs on Windows: the program's AppID entries and the
// registration of its type library, for the current user.
//
// The program keeps all its state per user and registers no creatable classes, so its
// registration needs no administrator: the AppID entries go to the user's classes
// (HKEY_CURRENT_USER\Software\Classes, which HKEY_CLASSES_ROOT shows to that user) and the
// type library is registered with the per-user call.
#pragma once

#include <string>

#include "platform/Registration.h"

namespace wisplets::win32 {

class CAutomationRegistration : public IRegistration {
 public:
  // `modulePath`: the executable whose resources hold the type library (TYPELIB 1).
  explicit CAutomationRegistration(std::wstring modulePath);

  // Writes the AppID entries, then registers the type library. The exit code is the COM
  // result of the type-library step (0 on success); a failed AppID step gives its own code.
  int Register(std::u16string& report) override;
  // Removes the AppID entries (never the AppID key itself), then unregisters the type
  // library; the exit code is the COM result of that last step.
  int Unregister(std::u16string& report) override;

 private:
  std::wstring modulePath_;
};

}  // namespace wisplets::win32
