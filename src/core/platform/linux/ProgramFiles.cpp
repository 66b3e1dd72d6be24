#include "platform/linux/ProgramFiles.h"

#include <glib.h>

namespace wisplets::platform {

std::string ProgramLibraryFile(const std::string& name) {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return std::string();
  gchar* folder = g_path_get_dirname(program);
  gchar* path = g_build_filename(folder, "..", "lib", "wisplets", name.c_str(), nullptr);
  gchar* canonical = g_canonicalize_filename(path, nullptr);
  std::string result = canonical ? canonical : "";
  g_free(canonical);
  g_free(path);
  g_free(folder);
  g_free(program);
  return result;
}

}  // namespace wisplets::platform
