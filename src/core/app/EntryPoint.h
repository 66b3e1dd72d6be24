#pragma once

#include <string>

namespace wisplets {

enum class Job;

// The program's entry: runs `job` (decided once by the entry point from the last argument,
// see CommandLine.h) and returns the process exit code. `argumentsText` is the command line
// after the program path, leading blanks skipped.
int WispletsMain(Job job, const std::u16string& argumentsText, int showCommand);

// The interactive part of a program that shows one Wisplet per process: the manager for empty
// arguments, else the window of the Wisplet of the process's own command line, until it exits.
int Run(const std::u16string& argumentsText, int showCommand);

}  // namespace wisplets
