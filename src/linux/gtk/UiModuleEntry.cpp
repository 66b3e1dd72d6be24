// The entry of the window module (libwisplets-ui.so): the program loads the module only when it
// opens windows, and makes its user interface through this one exported function.
#include "linux/gtk/UserInterfaceLinux.h"

extern "C" __attribute__((visibility("default"))) wisplets::IUserInterface*
wisplets_create_user_interface(wisplets::IUserInterface& console) {
  return new wisplets::CUserInterfaceLinux(console);
}
