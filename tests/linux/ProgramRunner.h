// Runs the built programs, and other commands, as processes in a private home: the variables of
// the test support's private home (fakes/PrivateHome.h), which this process gets too, with a
// PATH, a UTF-8 locale and a temporary folder of the home's own; nothing else of this process's
// environment goes through, so no test touches the real user's state.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "fakes/PrivateHome.h"

namespace wisplets::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

class CProgramHome : public CPrivateHome {
 public:
  CProgramHome();

  // The temporary folder of the programs (TMP), below the home.
  std::string tempFolder() const { return home() + "/tmp"; }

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
};

}  // namespace wisplets::testing
