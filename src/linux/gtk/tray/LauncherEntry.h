// The unread count of a Wisplet's installed entry on the desktop's dock or task manager,
// through the com.canonical.Unity.LauncherEntry signal that Dash to Dock, Plank, KDE's task
// manager and others read. A dock that starts later sees the count with the next change.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

namespace wisplets {

class CLauncherEntry {
 public:
  CLauncherEntry();
  ~CLauncherEntry();
  CLauncherEntry(const CLauncherEntry&) = delete;
  CLauncherEntry& operator=(const CLauncherEntry&) = delete;

  // The entry's file name without ".desktop" ("wisplets-<key name>"); nothing is sent while
  // it is empty.
  void SetEntryName(const std::string& name);
  // 0 hides the count. Sent only when it changes, and for a new entry name.
  void SetCount(uint64_t count);

 private:
  void Send();

  GDBusConnection* connection_ = nullptr;
  std::string entryName_;
  uint64_t count_ = 0;
  bool sent_ = false;
};

}  // namespace wisplets
