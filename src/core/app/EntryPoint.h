#pragma once

#include <string>

namespace wisplets {

// The program's entry: scans `commandLine` (the program's own path included), runs one job and
// returns the process exit code. `argumentsText` is the command line after the program path,
// leading blanks skipped.
int WispletsMain(const std::u16string& commandLine, const std::u16string& argumentsText,
                 int showCommand);

// The interactive part: the manager for empty arguments, else one Wisplet window.
int Run(const std::u16string& argumentsText, int showCommand);

}  // namespace wisplets
