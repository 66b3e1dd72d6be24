// The manager's site list with many Wisplets: fills the settings store of a home folder with
// Wisplets and their icon files, and measures ReadWispletList over it as the list's poll runs
// it (the real SQLite store and the list's own icon loader). Prints figures; asserts nothing.
//
//   bench_manager_list [--count N] [--runs R]     measure in a home of its own (then removed)
//   bench_manager_list --fill HOME [--count N]    only fill HOME's store and icon cache (for
//                                                 bench_manager.sh, which then runs the dialog)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "linux/gtk/manager/ListIconLoader.h"
#include "linux/store/SqliteRegistry.h"
#include "manager/WispletList.h"
#include "model/AppStore.h"
#include "model/IconCache.h"
#include "model/Md5.h"
#include "model/Utf.h"
#include "platform/Services.h"

namespace {

using namespace wisplets;

// Has to run before the store path or an icon path is asked for. The XDG variables are overwritten
// as well as HOME, because values inherited from the session would take precedence over HOME under
// the XDG convention and lead to the user's own folders.
void UseHome(const std::string& home) {
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(home + "/.local/share");
}

// A 16 x 16 icon file of its own colour for every Wisplet, as a site's icon would be.
bool WriteIcon(const std::u16string& path, int index) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  if (!pixbuf) return false;
  // The pixel is RGBA: red and alpha are forced to 0xff, and the low 16 bits of the wrapped
  // product give green and blue. Index 0 gives 0xff0000ff and index 1 gives 0xff79b1ff. The
  // multiplier is odd, so colours repeat only after 65536 indexes.
  gdk_pixbuf_fill(pixbuf, 0xff000000u | static_cast<guint32>(index * 2654435761u) << 8 | 0xff);
  const gboolean saved =
      gdk_pixbuf_save(pixbuf, Utf16ToUtf8(path).c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved;
}

// Stops at the first failure and leaves the entries written so far. A count of zero or less writes
// no Wisplets and still succeeds.
bool Fill(int count) {
  const CRegKey app = OpenAppKey();
  if (!app.IsOpen()) return false;
  for (int i = 0; i < count; ++i) {
    const std::u16string address = Utf8ToUtf16("http://site" + std::to_string(i) + ".test/");
    const std::u16string key = KeyNameOf(address);
    const CRegKey wisplet = app.Create(std::u16string(kWispletsSubKey) + u"\\" + key);
    // Every third Wisplet, from index 0, gets "yes" for startup and the others an empty text: with
    // 10 Wisplets these are 0, 3, 6 and 9.
    if (!wisplet.SetString(u"url", address) ||
        !wisplet.SetString(u"name", Utf8ToUtf16("Site number " + std::to_string(i))) ||
        !wisplet.SetString(u"startup", i % 3 == 0 ? u"yes" : u"")) {
      return false;
    }
    // The icon is filed under the same key name as the store entry, which is what ties the two
    // together.
    if (!WriteIcon(GetIconCachePath(key), i)) return false;
  }
  return true;
}

// The floating-point duration keeps fractions: 1500000 ns becomes 1.5.
double Milliseconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 1000;
  int runs = 30;
  std::string fillHome;
  // Options are read in pairs, so a last option without its value is ignored, as is an unknown
  // pair.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
    // At least one run, since the figures below index into the sorted times and take their first
    // and last.
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--fill") == 0) fillHome = argv[i + 1];
  }
  std::string home = fillHome;
  if (home.empty()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/wisplets-bench-manager-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    home = pattern;
  }
  UseHome(home);
  int status = 0;
  {
    // Declared before the scoped services, so it is destroyed after them, and inside this block,
    // so the store is closed before the home folder is removed.
    CSqliteRegistry registry(CSqliteRegistry::DefaultDatabasePath());
    Services services;
    services.registry = &registry;
    CScopedServices scoped(services);
    const auto fillStart = std::chrono::steady_clock::now();
    if (!Fill(count)) {
      std::fprintf(stderr, "cannot fill the store in %s\n", home.c_str());
      // Sets the status instead of returning, so that the clean-up at the end still runs.
      status = 1;
    } else if (!fillHome.empty()) {
      std::printf("filled %s with %d Wisplets and their icons in %.0f ms\n", home.c_str(), count,
                  Milliseconds(std::chrono::steady_clock::now() - fillStart));
    } else {
      // One loader serves the first read and all polls; a new one for each run would make every
      // poll a first read.
      CListIconLoader icons;
      auto start = std::chrono::steady_clock::now();
      const WispletRows first = ReadWispletList(&icons);
      const double cold = Milliseconds(std::chrono::steady_clock::now() - start);
      std::vector<double> warm;
      size_t withIcons = 0;
      for (int run = 0; run < runs; ++run) {
        start = std::chrono::steady_clock::now();
        const WispletRows rows = ReadWispletList(&icons);
        warm.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        withIcons = std::count_if(rows.begin(), rows.end(),
                                  [](const WispletListItem& row) { return row.icon != nullptr; });
      }
      std::vector<double> storeOnly;
      for (int run = 0; run < runs; ++run) {
        start = std::chrono::steady_clock::now();
        // Without a loader the read leaves the icons out, which separates the store's share of the
        // time from theirs.
        ReadWispletList(nullptr);
        storeOnly.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
      }
      std::sort(storeOnly.begin(), storeOnly.end());
      std::sort(warm.begin(), warm.end());
      // The upper middle for an even number of runs: with 30 it is element 15, the 16th smallest.
      const double median = warm[warm.size() / 2];
      std::printf(
          "ReadWispletList, %d Wisplets with icons (real SQLite store, %zu rows, %zu "
          "icons)\n",
          count, first.size(), withIcons);
      std::printf("  first read (every icon decoded):  %8.2f ms\n", cold);
      std::printf(
          "  each poll, %d runs: min %.2f  median %.2f  max %.2f ms   target < 20 ms   %s\n", runs,
          warm.front(), median, warm.back(), median < 20.0 ? "meets target" : "ABOVE TARGET");
      std::printf("  the store alone (no icons):       median %.2f ms\n",
                  storeOnly[storeOnly.size() / 2]);
    }
  }
  // Only the temporary home is removed; one given with --fill has to stay for the script that uses
  // it.
  if (fillHome.empty()) std::filesystem::remove_all(home);
  return status;
}
