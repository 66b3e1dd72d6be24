// A private home for one test, so that nothing a test runs reads or writes the real user's
// folders or reaches the real service host. Every tier of tests uses this one set-up.
//
// The home is a fresh temporary folder. These variables point into it (or are cleared), the same
// on every platform; each platform's code reads the ones it knows:
//   HOME             the folder itself
//   XDG_CONFIG_HOME  .config          (the settings store on Linux)
//   XDG_DATA_HOME    .local/share     (the application data folder on Linux)
//   XDG_CACHE_HOME   .cache
//   XDG_STATE_HOME   .local/state
//   XDG_RUNTIME_DIR  .runtime, mode 0700
//   APPDATA          AppData/Roaming  (the application data folder on Windows)
//   WISPLETS_SERVICE_HOST  empty: the program sends nothing to any service host
// Every folder is created.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"

namespace wisplets::testing {

using EnvironmentVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The variables of a private home at `home`, in the order above (values UTF-8; nullopt would
// remove a variable). A child process gets them in its environment.
EnvironmentVariables PrivateHomeVariables(const std::filesystem::path& home);

// Creates the folders of a private home at `home` and sets its variables through `env`.
void UsePrivateHome(CScopedEnv& env, const std::filesystem::path& home);

// A private home in a temporary folder of its own, set in this process's environment for the
// object's life.
class CPrivateHome {
 public:
  CPrivateHome() { UsePrivateHome(env_, folder_.path()); }
  CPrivateHome(const CPrivateHome&) = delete;
  CPrivateHome& operator=(const CPrivateHome&) = delete;

  const CTempFolder& folder() const { return folder_; }
  // Paths as UTF-8 text.
  std::string home() const { return folder_.str(); }
  std::string configHome() const { return Below(".config"); }
  std::string dataHome() const { return Below(".local/share"); }
  std::string cacheHome() const { return Below(".cache"); }
  std::string runtimeDir() const { return Below(".runtime"); }
  std::string appData() const { return Below("AppData/Roaming"); }
  // The roaming data folder that this platform's rules find in the home: XDG_DATA_HOME's on
  // Linux, APPDATA's on Windows. The program's own folder is Veltrix/Wisplets below it.
  std::string roamingData() const;

  EnvironmentVariables variables() const { return PrivateHomeVariables(folder_.path()); }
  // For further changes to the environment that end with the home.
  CScopedEnv& env() { return env_; }

 private:
  std::string Below(const std::string& relative) const;

  CTempFolder folder_;
  CScopedEnv env_;
};

}  // namespace wisplets::testing
