#include "fakes/PrivateHome.h"

#include <system_error>

#include "model/Utf.h"

namespace wisplets::testing {
namespace {

namespace fs = std::filesystem;

std::string Utf8Path(const fs::path& path) {
#ifdef _WIN32
  return Utf16ToUtf8(path.u16string());
#else
  return path.string();
#endif
}

// The folders of the home, below it, each with the variable that names it.
struct HomeFolder {
  const char* variable;
  const char* relative;
};
constexpr HomeFolder kHomeFolders[] = {
    {"XDG_CONFIG_HOME", ".config"},  {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CACHE_HOME", ".cache"},    {"XDG_STATE_HOME", ".local/state"},
    {"XDG_RUNTIME_DIR", ".runtime"}, {"APPDATA", "AppData/Roaming"},
};

fs::path HomePath(const fs::path& home, const char* relative) {
  return (home / fs::path(relative)).make_preferred();
}

}  // namespace

EnvironmentVariables PrivateHomeVariables(const fs::path& home) {
  EnvironmentVariables variables = {{"HOME", Utf8Path(home)}};
  for (const HomeFolder& folder : kHomeFolders) {
    variables.emplace_back(folder.variable, Utf8Path(HomePath(home, folder.relative)));
  }
  // The setting's default is the real service host: empty sends nothing at all.
  variables.emplace_back("WISPLETS_SERVICE_HOST", std::string());
  return variables;
}

void UsePrivateHome(CScopedEnv& env, const fs::path& home) {
  std::error_code error;
  for (const HomeFolder& folder : kHomeFolders) {
    fs::create_directories(HomePath(home, folder.relative), error);
  }
  // The runtime folder must be the user's alone, or programs that keep sockets there refuse it.
  fs::permissions(HomePath(home, ".runtime"), fs::perms::owner_all, fs::perm_options::replace,
                  error);
  for (const auto& [name, value] : PrivateHomeVariables(home)) env.Put(name, value);
}

std::string CPrivateHome::roamingData() const {
#ifdef _WIN32
  return appData();
#else
  return dataHome();
#endif
}

std::string CPrivateHome::Below(const std::string& relative) const {
  return Utf8Path(HomePath(folder_.path(), relative.c_str()));
}

}  // namespace wisplets::testing
