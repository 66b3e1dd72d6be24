// Sets an environment variable for a test's scope and restores it afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace wisplets::testing {

class CScopedEnv {
 public:
  CScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Put(value);
  }
  ~CScopedEnv() { Put(saved_); }
  CScopedEnv(const CScopedEnv&) = delete;
  CScopedEnv& operator=(const CScopedEnv&) = delete;

 private:
  void Put(const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows; tests that need "set but empty" check
    // that case on Linux only.
    _putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace wisplets::testing
