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

Job ScanCommandLine(const std::u16string& commandLine) {
  // A candidate runs from after a switch character to the end of the line, so a command is
  // recognised only as the last thing on the line; any switch character starts a candidate.
  for (size_t at = 0; at < commandLine.size(); ++at) {
    if (!IsSwitch(commandLine[at])) continue;
    if (commandLine.size() - at - 1 > kLongestCandidate) continue;
    const std::u16string candidate = commandLine.substr(at + 1);
    for (const auto& command : kCommandWords) {
      if (platform::EqualsNoCaseSystem(candidate, command.word)) return command.job;
    }
  }
  return Job::Interactive;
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

}  // namespace wisplets
