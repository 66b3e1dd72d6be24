// The command scan: a Windows command line as one text, and a Linux start as a program path
// and arguments (the input's parts between NUL units).
#include <cstdlib>

#include "FuzzText.h"
#include "app/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wisplets;
  const std::u16string text = fuzz::TextOf(data, size);

  (void)ScanCommandLine(text);
  if (LastCommandLineArgument(text).size() > text.size()) std::abort();
  const size_t anchor = FindExeAnchor(text);
  if (anchor != std::u16string::npos && anchor >= text.size()) std::abort();
  (void)AddressFromCommandLine(text, anchor);
  for (const size_t at : {size_t{0}, size_t{1}, text.size(), text.size() + 1}) {
    (void)AddressFromCommandLine(text, at);
  }

  std::vector<std::u16string> parts = fuzz::PartsOf(text);
  const std::u16string program = parts[0];
  parts.erase(parts.begin());
  const ProgramStart start = ProgramStartOf(program, parts);
  // Only the last argument on its own names a command.
  const Job job = parts.empty() ? Job::Interactive : JobOfArgument(parts.back());
  if (start.job != job) std::abort();
  (void)start.Address();
  return 0;
}
