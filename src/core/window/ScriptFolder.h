// The override folder: page scripts in a "javascripts" folder beside the program replace the
// built-in texts, so page scripts can be changed without building the program again.
#pragma once

#include <string>

namespace wisplets {

// The folder the override files are read from for a program at `programPath`: the program's
// folder + "/../javascripts" when that is a folder, else the program's folder +
// "/javascripts" when that is one; empty when neither exists or the path names no folder.
std::u16string OverrideScriptsFolder(const std::u16string& programPath);

}  // namespace wisplets
