#include "linux/host/UiModule.h"

#include <gmodule.h>

namespace wisplets {

std::string ProgramUiModulePath() {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return std::string();
  gchar* folder = g_path_get_dirname(program);
  gchar* path = g_build_filename(folder, "..", "lib", "wisplets", "libwisplets-ui.so", nullptr);
  gchar* canonical = g_canonicalize_filename(path, nullptr);
  std::string result = canonical ? canonical : "";
  g_free(canonical);
  g_free(path);
  g_free(folder);
  g_free(program);
  return result;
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
