// The settings store of the program with windows: a store whose operations never wait for
// another process's lock, so that a window never freezes while another program (wisplets-reg,
// another Wisplet, a backup tool) writes to the store or holds it locked.
//
// Reads go to the database at once: in WAL mode readers never wait for writers. A change is
// tried at once too, without waiting; when another process holds the write lock it is kept
// here instead and written, in the order the changes were made, by a thread of the registry's
// own as soon as the store is free; every later change waits behind it so that the order holds.
// Until then every read in this process sees the store as if the changes were made (values,
// their names, subkeys, deleted keys), and the operation reports what it would have reported
// had it been made at once. A change counts as done once it is committed to the store: a
// process that ends without Flush, or is killed, loses exactly the changes still waiting. The
// log says which changes were delayed and when they were written (Info), and which were given
// up (Warning); it never holds values or key names, only value names.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/Registry.h"

namespace wisplets {

class CWriteBehindRegistry : public IRegistry {
 public:
  // How long the program waits at its end for delayed changes.
  static constexpr std::chrono::seconds kExitFlushBound{10};

  // The store in the database file at `databasePath` (UTF-8), opened by the first OpenRoot.
  explicit CWriteBehindRegistry(const std::string& databasePath);
  // Stops the writer. Changes still waiting are given up (and logged): call Flush first.
  ~CWriteBehindRegistry() override;
  CWriteBehindRegistry(const CWriteBehindRegistry&) = delete;
  CWriteBehindRegistry& operator=(const CWriteBehindRegistry&) = delete;

  // The user's store (CSqliteRegistry::DefaultDatabasePath()).
  static std::unique_ptr<CWriteBehindRegistry> OpenDefault();

  // Null when the store cannot be opened (standard error and the log say why, once).
  std::unique_ptr<IRegKey> OpenRoot(RegRoot root) override;

  // Waits until every delayed change is in the store, or `bound` has passed. Gives the number
  // of changes still waiting then, each of which the log names as given up; they stay queued.
  size_t Flush(std::chrono::milliseconds bound);

  struct CState;

 private:
  std::shared_ptr<CState> state_;
};

}  // namespace wisplets
