// The command scan: which job a process does, read off its full command line.
#pragma once

#include <string>

namespace wisplets {

enum class Job {
  Unregister,     // "UnregServer"
  Register,       // "RegServer"
  Automation,     // "Automation" or "Embedding"
  InstallPing,    // "install"
  UninstallPing,  // "uninstall"
  Startup,        // "startup"
  Interactive,    // no command word: the manager or a Wisplet window
};

// Looks at every "-" or "/" of the command line (program path included) and compares the
// whole rest of the line after it with each command word, without regard to case. The first
// match decides; no match gives Job::Interactive.
Job ScanCommandLine(const std::u16string& commandLine);

// The address of a Wisplet process: the text after the first blank that follows the first
// ".exe" (on Linux: the end of the program path) with every double quote removed.
std::u16string GetCommandLineAddress(const std::u16string& commandLine,
                                     const std::u16string& programSuffix);

}  // namespace wisplets
