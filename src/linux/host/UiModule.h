// The window libraries (GTK, WebKitGTK and the program's window code) live in a module of their
// own, libwisplets-ui.so, which only the process that opens windows loads: the jobs without a
// window and the starts that hand their command line to a running program never pay for them.
#pragma once

#include <memory>
#include <string>

#include "platform/UserInterface.h"

namespace wisplets {

// The function the module exports under kUiModuleEntry: the user interface with windows, built
// on `console` for the message loop and for what the user is told. The caller owns the result.
using CreateUserInterfaceFunction = IUserInterface* (*)(IUserInterface& console);
inline constexpr char kUiModuleEntry[] = "wisplets_create_user_interface";

// <program folder>/../lib/wisplets/libwisplets-ui.so, the same relative place in the build tree
// and in an installed copy.
std::string ProgramUiModulePath();

// Loads the module (once; it stays loaded for the life of the process, as the libraries it
// brings cannot be unloaded) and makes its user interface. Null when it cannot be loaded;
// `reason` then says why.
std::unique_ptr<IUserInterface> LoadWindowUserInterface(IUserInterface& console,
                                                        std::string& reason);

}  // namespace wisplets
