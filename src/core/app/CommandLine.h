// The command scan: which job a process does, read off its full command line.
#pragma once

#include <string>
#include <vector>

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

// One start of the program: its command line as the core scans it, and where it was made. A
// process that shows the Wisplets of many starts gets every later start's in this form too, so
// nothing of a start is read from the process's own command line or current folder.
struct ProgramStart {
  // The program path, then the arguments joined by single blanks.
  std::u16string commandLine;
  // Where the address rule anchors in `commandLine` (AddressFromCommandLine).
  size_t anchor = std::u16string::npos;
  // The command line after the program path, leading blanks skipped.
  std::u16string argumentsText;
  // The job its last argument names.
  Job job = Job::Interactive;
  // The start's current folder: a relative path in its address is read against it. Empty:
  // the current folder of the process that reads the address.
  std::u16string workingFolder;
  // The desktop's startup notification id of the start (it lets the start's window take the
  // focus); empty when it had none.
  std::u16string startupId;

  // The address the command line carries.
  std::u16string Address() const { return AddressFromCommandLine(commandLine, anchor); }
};

// The start of a program given as a path and its arguments (the Linux form of a command line):
// the address rule anchors at the end of the program path, and only the last argument, exactly
// as given, can name a command (JobOfArgument).
ProgramStart ProgramStartOf(const std::u16string& program,
                            const std::vector<std::u16string>& arguments);

}  // namespace wisplets
