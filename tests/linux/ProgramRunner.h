// Runs the built programs as processes in a private home: a temporary HOME with its own XDG
// folders, so no test touches the real user's state.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace wisplets::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

class CPrivateHome {
 public:
  CPrivateHome();
  ~CPrivateHome();
  CPrivateHome(const CPrivateHome&) = delete;
  CPrivateHome& operator=(const CPrivateHome&) = delete;

  const std::string& home() const { return home_; }
  std::string configHome() const { return home_ + "/.config"; }
  std::string dataHome() const { return home_ + "/.local/share"; }

  // Extra or replaced environment variables for the programs run.
  std::map<std::string, std::string> env;

  // Runs bin/<program> of the build with `args`; at most `timeoutSeconds` before it is killed.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                    int timeoutSeconds = 30) const;
  // Runs any command (found on PATH) in the private home.
  ProgramResult RunCommand(std::vector<std::string> argv, int timeoutSeconds = 30) const;
  // wisplets-reg with the arguments.
  ProgramResult Reg(const std::vector<std::string>& args) const {
    return Run("wisplets-reg", args);
  }

 private:
  std::string home_;
};

std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace wisplets::testing
