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

// The text after the first blank at or after `anchor`, with every double quote removed; empty
// when `anchor` is 0 or npos, when no blank follows or nothing follows the blank.
std::u16string AddressFromCommandLine(const std::u16string& commandLine, size_t anchor);

// Where the Windows address rule anchors: the first ".exe" of the command line
// (case-sensitive), or npos.
size_t FindExeAnchor(const std::u16string& commandLine);

// The process's own command line, kept by the entry point: the full text and the anchor of
// the address rule (Windows: the first ".exe"; Linux: the end of the program path).
void SetProcessCommandLine(const std::u16string& commandLine, size_t anchor);
const std::u16string& GetProcessCommandLine();

// The address of this Wisplet process, as its command line carried it.
std::u16string GetCommandLineAddress();

}  // namespace wisplets
