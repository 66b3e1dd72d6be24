#include "ProgramRunner.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wisplets::testing {

CPrivateHome::CPrivateHome() {
  char pattern[] = "/tmp/wisplets-home-XXXXXX";
  home_ = mkdtemp(pattern);
  for (const char* folder : {"/.config", "/.local/share", "/tmp", "/Desktop"}) {
    std::filesystem::create_directories(home_ + folder);
  }
}

CPrivateHome::~CPrivateHome() {
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

ProgramResult CPrivateHome::Run(const std::string& program, const std::vector<std::string>& args,
                                int timeoutSeconds) const {
  std::vector<std::string> argv = {std::string(WISPLETS_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(std::move(argv), timeoutSeconds);
}

ProgramResult CPrivateHome::RunCommand(std::vector<std::string> argv, int timeoutSeconds) const {
  // timeout(1) ends a hung program, so a fault shows as a failure instead of a stuck suite.
  argv.insert(argv.begin(), {"timeout", "-k", "5", std::to_string(timeoutSeconds)});

  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", home_},
      {"XDG_CONFIG_HOME", configHome()},
      {"XDG_DATA_HOME", dataHome()},
      {"TMP", home_ + "/tmp"},
      {"LANG", "C.UTF-8"},
      // Nothing may reach a real service host from a test.
      {"WISPLETS_SERVICE_HOST", ""},
  };
  for (const auto& [name, value] : env) environment[name] = value;

  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> argvPointers, envPointers;
  for (auto& a : argv) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  for (auto& e : envText) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  ProgramResult result;
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(home_.c_str(), argvPointers.data(), envPointers.data(), G_SPAWN_SEARCH_PATH,
                    nullptr, nullptr, &out, &err, &status, &error)) {
    result.err = error ? error->message : "spawn failed";
    g_clear_error(&error);
    return result;
  }
  result.out = out ? out : "";
  result.err = err ? err : "";
  g_free(out);
  g_free(err);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace wisplets::testing
