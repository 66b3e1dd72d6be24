#include "fakes/TempFolder.h"

#include <fstream>
#include <random>
#include <system_error>

#include "model/Utf.h"

namespace wisplets::testing {
namespace {

namespace fs = std::filesystem;

std::string HexText(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// The system's temporary folder as the process found it when it started. Tests point TMP at
// folders of their own to see what the program writes there; folders made afterwards must not
// land inside those.
const fs::path& BaseFolder() {
  static const fs::path base = [] {
    std::error_code error;
    return fs::temp_directory_path(error);
  }();
  return base;
}
[[maybe_unused]] const fs::path& kBaseFolderAtStart = BaseFolder();

}  // namespace

CTempFolder::CTempFolder() {
  // create_directory reports whether it made the folder, so a name that another process took
  // meanwhile is never shared: the next random name is tried instead.
  std::random_device device;
  std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
  std::error_code error;
  const fs::path& base = BaseFolder();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("wisplets-test-" + HexText(random()));
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      break;
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace, error);
}

CTempFolder::~CTempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  // Folders a test made read-only or closed must not keep their contents from going.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(path_, error);
}

std::string CTempFolder::str() const {
#ifdef _WIN32
  return Utf16ToUtf8(path_.u16string());
#else
  return path_.string();
#endif
}

std::string CTempFolder::str(const std::string& name) const {
#ifdef _WIN32
  return Utf16ToUtf8((path_ / fs::u8path(name)).u16string());
#else
  return (path_ / name).string();
#endif
}

std::u16string CTempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ / name, std::ios::binary) << bytes;
  return (path_ / name).u16string();
}

}  // namespace wisplets::testing
