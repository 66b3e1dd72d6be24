/*
 * Starts a command in the private home, waits for it and collects its exit code and both outputs.
 * Run turns a program name into a path in the build's folder and hands over to RunCommand, which
 * puts timeout in front, builds the environment from scratch and spawns. A failed spawn is
 * reported in the result's err, with the exit code left at -1.
 */
#include "ProgramRunner.h"

#include <glib.h>
#include <sys/wait.h>

#include <filesystem>

namespace wisplets::testing {

CProgramHome::CProgramHome() {
  std::error_code ignored;
  std::filesystem::create_directories(tempFolder(), ignored);
}

ProgramResult CProgramHome::Run(const std::string& program, const std::vector<std::string>& args,
                                int timeoutSeconds) const {
  std::vector<std::string> argv = {std::string(WISPLETS_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(std::move(argv), timeoutSeconds);
}

ProgramResult CProgramHome::RunCommand(std::vector<std::string> argv, int timeoutSeconds) const {
  // timeout(1) ends a hung program, so a fault shows as a failure instead of a stuck suite.
  argv.insert(argv.begin(), {"timeout", "-k", "5", std::to_string(timeoutSeconds)});

  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"TMP", tempFolder()},
  };
  for (const auto& [name, value] : variables()) {
    if (value) environment[name] = *value;
  }
  // Applied last, so a test's own value wins over the home's variables and the defaults.
  for (const auto& [name, value] : env) environment[name] = value;

  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> argvPointers, envPointers;
  // The pointers lead into the strings, so argv and envText must not change from here until the
  // spawn returns.
  for (auto& a : argv) argvPointers.push_back(a.data());
  argvPointers.push_back(nullptr);
  for (auto& e : envText) envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  ProgramResult result;
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(home().c_str(), argvPointers.data(), envPointers.data(), G_SPAWN_SEARCH_PATH,
                    nullptr, nullptr, &out, &err, &status, &error)) {
    result.err = error ? error->message : "spawn failed";
    g_clear_error(&error);
    return result;
  }
  result.out = out ? out : "";
  result.err = err ? err : "";
  g_free(out);
  g_free(err);
  // A program that ends at timeout's first signal gives 124, the status of timeout itself.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace wisplets::testing
