// The window class that stands for a hosted browser control in the dialog templates
// (resources 129 and 205: control 1000 of class WispletsBrowserHost, whose text is the
// control's CLSID). Dialogs made from those templates need the class registered first.
#pragma once

#include <windows.h>

namespace wisplets::win32 {

// Registers the host window class for `instance`; true when it is registered (also when it
// was already). The class is a plain child window until a site window embeds the control in
// it.
bool RegisterControlHostClass(HINSTANCE instance);

}  // namespace wisplets::win32
