// Environment variables changed for a test's scope and restored afterwards, every one of them,
// in the reverse order of the changes. Every tier of tests uses this one class.
//
// On Windows a change goes to the process environment that the Win32 calls read (which is what
// the back end reads) and to the C runtime's copy; there a variable can be set to the empty
// text, as on Linux, although the C runtime's copy cannot hold an empty value.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wisplets::testing {

class CScopedEnv {
 public:
  CScopedEnv() = default;
  // Sets (or, with nullopt, removes) one variable.
  CScopedEnv(const std::string& name, std::optional<std::string> value) { Put(name, value); }
  ~CScopedEnv();
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;

  // Names and values are UTF-8.
  void Set(const std::string& name, const std::string& value) { Put(name, value); }
  void Unset(const std::string& name) { Put(name, std::nullopt); }
  void Put(const std::string& name, const std::optional<std::string>& value);

  // The variable as this process has it now; nullopt when it is not set.
  static std::optional<std::string> Get(const std::string& name);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace wisplets::testing
