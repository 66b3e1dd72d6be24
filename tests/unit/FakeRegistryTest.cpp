// The in-memory registry that the unit tests trust keeps the same contract as the real stores,
// and its own test conveniences work.
#include <gtest/gtest.h>

#include "contract/RegistryContract.h"
#include "fakes/FakeRegistry.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;

// A key of its own in a fresh fake registry.
class CFakeTestStore {
 public:
  std::unique_ptr<IRegKey> CreateTestKey() {
    std::unique_ptr<IRegKey> root = registry_.OpenRoot(RegRoot::CurrentUser);
    return root ? root->CreateSubKey(u"Contract") : nullptr;
  }

 private:
  CFakeRegistry registry_;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(FakeRegistryContract, RegistryContract, CFakeTestStore);
INSTANTIATE_TYPED_TEST_SUITE_P(FakeRegistryContract, RegistryNameOrderContract, CFakeTestStore);
}  // namespace contract

namespace {

TEST(FakeRegistryTest, ABrokenStoreOpensNoRoot) {
  CFakeRegistry registry;
  registry.SetString(u"Software\\Veltrix", u"v", u"x");
  registry.broken = true;
  EXPECT_EQ(registry.OpenRoot(RegRoot::CurrentUser), nullptr);
  std::u16string text;
  EXPECT_FALSE(registry.GetString(u"Software\\Veltrix", u"v", text));
  registry.broken = false;
  ASSERT_TRUE(registry.GetString(u"SOFTWARE\\veltrix", u"V", text));
  EXPECT_EQ(text, u"x");
}

TEST(FakeRegistryTest, ConveniencesWorkOnPathsBelowTheRoot) {
  CFakeRegistry registry;
  EXPECT_FALSE(registry.KeyExists(u"Software\\Veltrix\\Wisplets"));
  registry.SetString(u"Software\\Veltrix\\Wisplets", u"url", u"http://a/");
  EXPECT_TRUE(registry.KeyExists(u"Software\\Veltrix\\Wisplets"));
  EXPECT_TRUE(registry.KeyExists(u"software\\veltrix"));
  std::u16string text;
  ASSERT_TRUE(registry.GetString(u"Software\\Veltrix\\Wisplets", u"url", text));
  EXPECT_EQ(text, u"http://a/");
  EXPECT_FALSE(registry.GetString(u"Software\\Veltrix\\Wisplets", u"missing", text));
  EXPECT_FALSE(registry.GetString(u"Software\\Missing", u"url", text));
}

}  // namespace
}  // namespace wisplets
