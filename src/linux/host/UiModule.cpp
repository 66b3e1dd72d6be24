#include "linux/host/UiModule.h"

#include <gmodule.h>

#include "platform/linux/ProgramFiles.h"

namespace wisplets {

std::string ProgramUiModulePath() {
  return platform::ProgramLibraryFile("libwisplets-ui.so");
}

std::unique_ptr<IUserInterface> LoadWindowUserInterface(IUserInterface& console,
                                                        std::string& reason) {
  const std::string path = ProgramUiModulePath();
  if (path.empty()) {
    reason = "the program's own path is unknown";
    return nullptr;
  }
  // Its own symbols stay local; the core's it takes from this program, so that both share one
  // copy of the services, the module lock and the log.
  GModule* module = g_module_open(path.c_str(), G_MODULE_BIND_LOCAL);
  if (!module) {
    reason = g_module_error();
    return nullptr;
  }
  g_module_make_resident(module);
  gpointer entry = nullptr;
  if (!g_module_symbol(module, kUiModuleEntry, &entry) || !entry) {
    reason = path + " has no " + kUiModuleEntry;
    return nullptr;
  }
  return std::unique_ptr<IUserInterface>(
      reinterpret_cast<CreateUserInterfaceFunction>(entry)(console));
}

}  // namespace wisplets
