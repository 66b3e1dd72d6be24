// An in-memory registry for unit tests. It keeps the registry contract that the real stores
// keep (tests/contract/RegistryContract.h runs against all of them): names compare without
// regard to ASCII case, and subkeys and values enumerate in the registry's name order, which
// compares names with their ASCII letters folded to capitals.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace wisplets::testing {

// The registry's name order: "_x" comes after "Zeta", because "_" sorts after the capitals.
struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

struct FakeRegNode {
  std::map<std::u16string, std::shared_ptr<FakeRegNode>, NoCaseLess> subkeys;
  std::map<std::u16string, std::pair<RegType, std::vector<uint8_t>>, NoCaseLess> values;
  bool deleted = false;
};

class CFakeRegistry : public IRegistry {
 public:
  std::unique_ptr<IRegKey> OpenRoot(RegRoot root) override;

  // When set, OpenRoot fails, as a store that cannot be opened does.
  bool broken = false;

  // Test conveniences on paths below the root ("Software\\Veltrix\\Wisplets").
  void SetString(const std::u16string& path, const std::u16string& name,
                 const std::u16string& text);
  bool GetString(const std::u16string& path, const std::u16string& name, std::u16string& text);
  bool KeyExists(const std::u16string& path);

 private:
  std::shared_ptr<FakeRegNode> root_ = std::make_shared<FakeRegNode>();
};

}  // namespace wisplets::testing
