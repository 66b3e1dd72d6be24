// The program's own files beside its executable on Linux. A build folder and an installed copy
// have the same shape: bin/wisplets (or the build folder's wisplets) with lib/wisplets/ one
// level up, so the parts are found from the executable's real path, never from the current
// folder or PATH.
#pragma once

#include <string>

namespace wisplets::platform {

// <folder of /proc/self/exe>/../lib/wisplets/<name>, canonical (symbolic links of the
// executable resolved). Empty when the executable's path cannot be read.
std::string ProgramLibraryFile(const std::string& name);

// The same for the program's artwork: <folder of /proc/self/exe>/../share/wisplets/<name>.
std::string ProgramShareFile(const std::string& name);

}  // namespace wisplets::platform
