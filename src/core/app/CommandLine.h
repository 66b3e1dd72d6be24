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

// The job one argument names: exactly "-Word" or "/Word" for a command word, compared without
// regard to case; anything else (an address, a file, more text) is Job::Interactive.
//
// Do not look for command words anywhere else: a link such as
// "wisplets://example.invalid/UnregServer" reaches the program from any web page, and a word
// found inside it would let that page unregister the program or start its Wisplets. The
// installer and the log-on entry pass the word as an argument of its own, the last one.
Job JobOfArgument(const std::u16string& argument);

// The last argument of a Windows command line: the last blank-separated token outside double
// quotes, after the program's own token; empty when there is none. A token that holds quotes
// keeps them, so a quoted address never reads as a command word.
std::u16string LastCommandLineArgument(const std::u16string& commandLine);

// The job of a Windows command line (the program path included): the job its last argument
// names.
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
