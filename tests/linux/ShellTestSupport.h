// Helpers for the tests of the Linux shell services: a private home without a session, a
// stand-in program that records how it was started, the reading side of desktop entries
// (GLib's key file parser and the Exec un-quoting that launchers apply), and small file
// helpers.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/PrivateHome.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"

namespace wisplets::shelltest {

// The test support's one temporary folder and scoped environment.
using testing::CScopedEnv;
using testing::CTempFolder;

// The test support's private home at `home` (fakes/PrivateHome.h), and on top of it no session:
// no session bus, no display and GIO's local file system only, so that nothing a test does
// touches the real user's state or starts a session service.
void UsePrivateHome(CScopedEnv& env, const std::filesystem::path& home);

struct CommandResult {
  int exitCode = -1;   // -1 when the command did not run or did not exit normally
  std::string output;  // standard output and standard error
};
CommandResult RunCommand(const std::vector<std::string>& argv);
// desktop-file-validate on one file.
CommandResult ValidateDesktopFile(const std::string& path);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644);
bool Exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// A shell script at `scriptPath` that, each time it runs, writes its process id, its session
// id and its arguments to RecordPathFor(scriptPath) (whole, by renaming a finished file).
void WriteRecorder(const std::string& scriptPath);
std::string RecordPathFor(const std::string& scriptPath);

struct Recording {
  pid_t pid = 0;
  pid_t session = 0;
  std::vector<std::string> arguments;  // without argv[0]
};
// Waits (a few seconds at most) for the recorder's file and reads it.
bool WaitForRecording(const std::string& scriptPath, Recording& recording);
// Waits (a few seconds at most) until no process `pid` exists, not even as a zombie.
bool WaitUntilGone(pid_t pid);

// The value of a key in the "Desktop Entry" group as GLib reads it (escapes undone); false when
// the file does not parse or has no such key.
bool ReadEntryValue(const std::string& path, const std::string& key, std::string& value);
// The argument list a launcher makes of an Exec value: "%%" becomes "%", "%u" becomes `uri` as
// one argument, then the value is split by the quoting rules. False on any other field code or
// a quoting error.
bool ParseExec(const std::string& exec, const std::string& uri, std::vector<std::string>& argv);

}  // namespace wisplets::shelltest
