// How fast the SQLite settings store opens keys, reads and writes values, measured in a store
// of its own in a temporary folder. Prints each rate next to its target; asserts nothing.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "linux/store/SqliteRegistry.h"
#include "model/Utf.h"
#include "platform/Registry.h"

namespace {

using wisplets::CRegKey;
using wisplets::CSqliteRegistry;
using wisplets::IRegKey;
using wisplets::RegRoot;
using wisplets::RegType;

constexpr char16_t kAppKey[] = u"Software\\Veltrix\\Wisplets";
// The same key is spelled again below, relative to kAppKey, so a change here has to be made there
// too.
constexpr char16_t kWispletKey[] =
    u"Software\\Veltrix\\Wisplets\\Wisplets\\0123456789abcdef0123456789abcdef";

// Runs `operation` `count` times (it returns false on a failure) and prints the rate.
void Measure(const char* label, int count, double target,
             const std::function<bool(int)>& operation) {
  // A failed operation does not stop the loop and still counts towards the rate, so a line marked
  // as failed gives no usable figure.
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!operation(i)) ++failures;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // For example, 50000 operations in 2 seconds give 25000 /s, which meets a target of 20000.
  const double rate = count / elapsed.count();
  std::printf("%-46s %10.0f /s   target >= %6.0f /s   %s%s\n", label, rate, target,
              rate >= target ? "meets target" : "BELOW TARGET",
              failures > 0 ? "   (operations failed!)" : "");
}

}  // namespace

int main() {
  char pattern[] = "/tmp/wisplets-bench-store-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = pattern;
  const std::string path = folder + "/store.sqlite3";
  {
    // Lives in a block of its own so that the store is closed before its folder is removed.
    CSqliteRegistry registry(path);
    std::unique_ptr<IRegKey> wisplet =
        registry.OpenRoot(RegRoot::CurrentUser)
            ? registry.OpenRoot(RegRoot::CurrentUser)->CreateSubKey(kWispletKey)
            : nullptr;
    if (!wisplet) {
      std::fprintf(stderr, "The store in %s cannot be opened.\n", folder.c_str());
      return 1;
    }
    // Stores the value that both read measurements query; without it they would report failures.
    // The key is handed over here, so wisplet is not used again.
    CRegKey(std::move(wisplet)).SetString(u"url", u"http://www.example.test/mail/");

    std::printf("SQLite settings store in %s (WAL, synchronous=NORMAL)\n", folder.c_str());
    // Root and key are local to the operation, so each pass times opening and releasing them too.
    Measure("open key, read one value, close", 50000, 20000, [&registry](int) {
      std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
      std::unique_ptr<IRegKey> key = root ? root->OpenSubKey(kWispletKey) : nullptr;
      RegType type = RegType::None;
      std::vector<uint8_t> data;
      return key && key->QueryValue(u"url", type, data);
    });
    // What the program does for every read: create-or-open the application key, then open
    // the Wisplet's key below it.
    Measure("create app key, open, read one value, close", 50000, 20000, [&registry](int) {
      CRegKey app = CRegKey(registry.OpenRoot(RegRoot::CurrentUser)).Create(kAppKey);
      std::u16string text;
      return app.Open(u"Wisplets\\0123456789abcdef0123456789abcdef").QueryString(u"url", text);
    });

    // Opened once outside the operation, so that only the write is timed. The lambda holds it by
    // reference.
    std::unique_ptr<IRegKey> key = registry.OpenRoot(RegRoot::CurrentUser)->OpenSubKey(kWispletKey);
    // The last number follows the pass, from "-,10,20,800,0" to "-,10,20,800,4999", so no write
    // repeats the text before it.
    Measure("write one value (open key)", 5000, 2000, [&key](int i) {
      return key->SetValue(
          u"dim", RegType::String,
          wisplets::TextToRegBytes(u"-,10,20,800," + wisplets::Utf8ToUtf16(std::to_string(i))));
    });
    // Opens the application key anew on each pass, so the difference from the rate above includes
    // the cost of opening and closing.
    Measure("open key, write one value, close", 5000, 2000, [&registry](int i) {
      CRegKey app = CRegKey(registry.OpenRoot(RegRoot::CurrentUser)).Create(kAppKey);
      return app.SetDword(u"last_update_check", static_cast<uint32_t>(i));
    });
  }
  // The overload with an error code does not throw when a file cannot be removed, so a failed
  // clean-up leaves the exit status at 0.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
