// The settings store on Windows: the registry itself, under HKEY_CURRENT_USER.
#pragma once

#include "platform/Registry.h"

namespace wisplets {

// Keys are opened with read and write access and created non-volatile. Subkeys enumerate in
// the registry's own order, which is by name folded to capitals; value names are sorted.
class CWin32Registry : public IRegistry {
 public:
  std::unique_ptr<IRegKey> OpenRoot(RegRoot root) override;
};

}  // namespace wisplets
