// The settings store on Linux: the HKEY_CURRENT_USER tree of keys and typed values kept in one
// SQLite database that every process of the program shares.
#pragma once

#include <memory>
#include <string>

#include "platform/Registry.h"

namespace wisplets {

class CSqliteConnection;

// Every operation is done when it returns: a write waits for another process's lock up to the
// busy time-out and fails after it. For programs without a window (wisplets-reg); the window's
// process uses CWriteBehindRegistry, which never waits.
class CSqliteRegistry : public IRegistry {
 public:
  // The store in the database file at `databasePath` (UTF-8). Nothing is opened here: the first
  // OpenRoot opens the database, creating it and its missing folders, and a failed opening is
  // tried again by the next OpenRoot. `busyTimeoutMs` bounds how long one operation waits for
  // another process's lock before it fails.
  explicit CSqliteRegistry(const std::string& databasePath,
                           int busyTimeoutMs = DefaultBusyTimeoutMs());
  ~CSqliteRegistry() override;
  CSqliteRegistry(const CSqliteRegistry&) = delete;
  CSqliteRegistry& operator=(const CSqliteRegistry&) = delete;

  // The user's store at DefaultDatabasePath(). Never null; its root is null when the store
  // cannot be opened.
  static std::unique_ptr<IRegistry> OpenDefault();

  // $XDG_CONFIG_HOME/Veltrix/Wisplets/store.sqlite3, where XDG_CONFIG_HOME counts only when it
  // is an absolute path and is ~/.config otherwise (platform/linux/XdgPaths.h). Empty when no
  // home folder is known.
  static std::string DefaultDatabasePath();

  // WISPLETS_STORE_BUSY_MS when it holds a number of milliseconds (0 to 600000), else 5000.
  static int DefaultBusyTimeoutMs();

  // The root of the tree; null when the database cannot be opened or is not a store (the log
  // says which file and why).
  std::unique_ptr<IRegKey> OpenRoot(RegRoot root) override;

 private:
  std::shared_ptr<CSqliteConnection> connection_;
};

}  // namespace wisplets
