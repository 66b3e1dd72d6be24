// wisplets-reg: looks into and repairs the settings store from the command line, in the manner
// of the Windows reg tool, so that users and scripts need not know how the store is kept.
//
//   query  KEY [/v NAME | /ve] [/s]
//   add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//
// KEY is "HKCU\..." or "HKEY_CURRENT_USER\...". The tool never asks for confirmation; /f is
// accepted for compatibility and changes nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

namespace wisplets {

// Runs one command. `args` are the arguments after the program's name. What the command
// reports goes to `out`, error messages to `err`, both as lines ending in "\n". Returns the
// exit status: 0 on success, 1 on a syntax error, a failure, or a key or value that is missing.
int RunRegTool(const std::vector<std::u16string>& args, IRegistry& registry, std::u16string& out,
               std::u16string& err);

// The text that "/?" prints.
std::u16string RegToolUsage();

}  // namespace wisplets
