/*
 * Both lookups go through one helper that turns the running executable's link into a path by text
 * alone, so a returned path may name nothing on disk.
 */
#include "platform/linux/ProgramFiles.h"

#include <glib.h>

namespace wisplets::platform {

namespace {

std::string ProgramInstallFile(const char* folderName, const std::string& name) {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return std::string();
  gchar* folder = g_path_get_dirname(program);
  gchar* path = g_build_filename(folder, "..", folderName, "wisplets", name.c_str(), nullptr);
  // With the program at /usr/bin/wisplets, "/usr/bin/../lib/wisplets/x" becomes
  // "/usr/lib/wisplets/x".
  gchar* canonical = g_canonicalize_filename(path, nullptr);
  // Copied before the frees below, since GLib's strings belong to this function.
  std::string result = canonical ? canonical : "";
  g_free(canonical);
  g_free(path);
  g_free(folder);
  g_free(program);
  return result;
}

}  // namespace

std::string ProgramLibraryFile(const std::string& name) {
  return ProgramInstallFile("lib", name);
}

std::string ProgramShareFile(const std::string& name) {
  return ProgramInstallFile("share", name);
}

}  // namespace wisplets::platform
