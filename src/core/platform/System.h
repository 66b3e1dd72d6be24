// Process and environment services of the system, one implementation per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wisplets::platform {

// The full path of this program's executable.
std::u16string GetExecutablePath();

// An environment variable, or nothing when it is not set.
std::optional<std::u16string> GetEnv(const std::u16string& name);

uint32_t GetProcessId();
// The id of the process's main thread (Windows) or of the process (Linux, where the main
// thread's id equals the process id).
uint32_t GetMainThreadId();

// A new random GUID in its registry text form: braces, hyphens, capital hexadecimal digits.
std::u16string NewGuidText();

void SleepMilliseconds(uint32_t ms);

}  // namespace wisplets::platform
