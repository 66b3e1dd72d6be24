#include "app/CommandLine.h"

#include <mutex>

#include "platform/Text.h"

namespace wisplets {
namespace {

struct CommandWord {
  const char16_t* word;
  Job job;
};

// Tested in this order; the first equal word wins.
constexpr CommandWord kCommandWords[] = {
    {u"UnregServer", Job::Unregister}, {u"RegServer", Job::Register},
    {u"Automation", Job::Automation},  {u"Embedding", Job::Automation},
    {u"install", Job::InstallPing},    {u"uninstall", Job::UninstallPing},
    {u"startup", Job::Startup},
};

bool IsSwitch(char16_t c) {
  return c == u'-' || c == u'/';
}

// No candidate longer than this can equal a command word, even under the system's
// comparison, which may skip characters it deems ignorable; skipping longer candidates keeps
// the scan linear on long command lines.
constexpr size_t kLongestCandidate = 64;

struct ProcessCommandLine {
  std::mutex mutex;
  std::u16string text;
  size_t anchor = std::u16string::npos;
};

ProcessCommandLine& Stored() {
  static ProcessCommandLine stored;
  return stored;
}

}  // namespace

Job JobOfArgument(const std::u16string& argument) {
  if (argument.size() < 2 || argument.size() - 1 > kLongestCandidate) return Job::Interactive;
  if (!IsSwitch(argument[0])) return Job::Interactive;
  const std::u16string candidate = argument.substr(1);
  for (const auto& command : kCommandWords) {
    if (platform::EqualsNoCaseSystem(candidate, command.word)) return command.job;
  }
  return Job::Interactive;
}

std::u16string LastCommandLineArgument(const std::u16string& commandLine) {
  size_t tokens = 0;
  size_t lastStart = 0;
  size_t lastEnd = 0;
  bool quoted = false;
  bool inToken = false;
  for (size_t i = 0; i <= commandLine.size(); ++i) {
    const bool end = i == commandLine.size();
    const bool separator = end || (!quoted && (commandLine[i] == u' ' || commandLine[i] == u'\t'));
    if (separator) {
      if (inToken) {
        inToken = false;
        ++tokens;
        lastEnd = i;
      }
      continue;
    }
    if (!inToken) {
      inToken = true;
      lastStart = i;
    }
    if (commandLine[i] == u'"') quoted = !quoted;
  }
  // The first token is the program's own path.
  if (tokens < 2) return {};
  return commandLine.substr(lastStart, lastEnd - lastStart);
}

Job ScanCommandLine(const std::u16string& commandLine) {
  return JobOfArgument(LastCommandLineArgument(commandLine));
}

std::u16string AddressFromCommandLine(const std::u16string& commandLine, size_t anchor) {
  if (anchor == 0 || anchor == std::u16string::npos || anchor > commandLine.size()) return {};
  const size_t blank = commandLine.find(u' ', anchor);
  if (blank == std::u16string::npos || blank == 0) return {};
  std::u16string address;
  address.reserve(commandLine.size() - blank);
  for (size_t i = blank + 1; i < commandLine.size(); ++i) {
    if (commandLine[i] != u'"') address += commandLine[i];
  }
  return address;
}

size_t FindExeAnchor(const std::u16string& commandLine) {
  return commandLine.find(u".exe");
}

void SetProcessCommandLine(const std::u16string& commandLine, size_t anchor) {
  auto& stored = Stored();
  std::lock_guard<std::mutex> lock(stored.mutex);
  stored.text = commandLine;
  stored.anchor = anchor;
}

const std::u16string& GetProcessCommandLine() {
  return Stored().text;
}

std::u16string GetCommandLineAddress() {
  auto& stored = Stored();
  std::lock_guard<std::mutex> lock(stored.mutex);
  return AddressFromCommandLine(stored.text, stored.anchor);
}

ProgramStart ProgramStartOf(const std::u16string& program,
                            const std::vector<std::u16string>& arguments) {
  ProgramStart start;
  std::u16string joined;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += u' ';
    joined += arguments[i];
  }
  start.commandLine = joined.empty() ? program : program + u' ' + joined;
  start.anchor = program.size();
  const size_t firstNonBlank = joined.find_first_not_of(u' ');
  if (firstNonBlank != std::u16string::npos) start.argumentsText = joined.substr(firstNonBlank);
  start.job = JobOfArgument(arguments.empty() ? std::u16string() : arguments.back());
  return start;
}

}  // namespace wisplets
