/*
 * Runs the program as a child process with a changed environment and reports whether it started,
 * whether it ended in time and its exit code. RunProgram puts the quoted result of ProgramPath
 * before the arguments and passes the block from EnvironmentBlock, a copy of this process's
 * variables with the overrides laid on top. A child that outlasts the time-out is terminated.
 */
#include "ProgramRunnerWin32.h"

#include <map>

namespace wisplets::testing {
namespace {

// Environment names compare without regard to case on Windows.
struct NoCaseLess {
  // As the map's order, this makes "Path" and "PATH" one key, so an override replaces the
  // inherited value and adds no second entry.
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& overrides) {
  std::map<std::wstring, std::wstring, NoCaseLess> variables;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    // Searching from 1 splits "=C:=C:\dir" at index 3, into the name "=C:" and the value "C:\dir".
    const size_t equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with "="
    if (equals == std::wstring::npos) continue;
    variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  if (strings) FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : overrides) variables[name] = value;
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  // A second null after the last entry's own marks the end of the block.
  block += L'\0';
  return block;
}

}  // namespace

std::wstring ProgramPath() {
  std::wstring path = WISPLETS_PROGRAM_PATH;
  // The build names it by its Unix path; Wine shows the Unix root as drive Z:.
  if (!path.empty() && path[0] == L'/') {
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    // "/a/b.exe" becomes "Z:\a\b.exe"; a path without a leading slash is returned as it is.
    path = L"Z:" + path;
  }
  return path;
}

ProgramRun RunProgram(const std::wstring& arguments,
                      const std::vector<std::pair<std::wstring, std::wstring>>& environment,
                      DWORD timeoutMs) {
  ProgramRun run;
  const std::wstring program = ProgramPath();
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  std::wstring block = EnvironmentBlock(environment);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, hence the mutable buffer. The Unicode flag is
  // needed because the block holds wide characters.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process)) {
    return run;
  }
  run.started = true;
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    run.ended = true;
    // Read only here: after a time-out exitCode stays 0, so callers must check ended first.
    GetExitCodeProcess(process.hProcess, &run.exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess does not wait for the end, so this gives the child up to five seconds to be
    // gone.
    WaitForSingleObject(process.hProcess, 5000);
  }
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace wisplets::testing
