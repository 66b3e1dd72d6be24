// The registry back end against the real registry (Wine's, in the test prefix): the registry
// contract shared with the other stores (tests/contract/RegistryContract.h), and what is this
// store's own. Every test works below a key of its own process, which it removes again.
#include <gtest/gtest.h>
#include <windows.h>

#include "Win32TestSupport.h"
#include "contract/RegistryContract.h"
#include "model/Utf.h"
#include "platform/Registry.h"
#include "win32/store/Win32Registry.h"

namespace wisplets {
namespace {

using testing::DecimalText;

// A key of this process's own below HKCU\Software\Veltrix, deleted with everything below it
// when the object goes.
class CWin32TestStore {
 public:
  CWin32TestStore() : root_(registry_.OpenRoot(RegRoot::CurrentUser)) {}
  ~CWin32TestStore() {
    if (!root_) return;
    if (std::unique_ptr<IRegKey> parent = root_->OpenSubKey(u"Software\\Veltrix")) {
      parent->DeleteSubKeyTree(name_);
    }
  }
  CWin32TestStore(const CWin32TestStore&) = delete;
  CWin32TestStore& operator=(const CWin32TestStore&) = delete;

  std::unique_ptr<IRegKey> CreateTestKey() {
    return root_ ? root_->CreateSubKey(u"Software\\Veltrix\\" + name_) : nullptr;
  }

 private:
  const std::u16string name_ = u"WispletsTest-" + DecimalText(GetCurrentProcessId());
  CWin32Registry registry_;
  std::unique_ptr<IRegKey> root_;
};

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = store_.CreateTestKey();
    ASSERT_NE(key_, nullptr);
  }

  CWin32TestStore store_;
  std::unique_ptr<IRegKey> key_;
};

// A name holding a NUL would silently name another key or value (the part before the NUL), so
// this store refuses it.
TEST_F(Win32RegistryTest, NamesHoldingANulAreRefused) {
  ASSERT_NE(key_->CreateSubKey(u"a"), nullptr);
  EXPECT_EQ(key_->OpenSubKey(std::u16string(u"a\0zz", 4)), nullptr);
  EXPECT_EQ(key_->CreateSubKey(std::u16string(u"a\0zz", 4)), nullptr);
  EXPECT_FALSE(key_->DeleteSubKey(std::u16string(u"a\0zz", 4)));
  EXPECT_FALSE(key_->DeleteSubKeyTree(std::u16string(u"a\0zz", 4)));
  EXPECT_NE(key_->OpenSubKey(u"a"), nullptr);

  ASSERT_TRUE(key_->SetValue(u"a", RegType::String, TextToRegBytes(u"x")));
  const std::u16string nulName(u"a\0b", 3);
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  EXPECT_FALSE(key_->QueryValue(nulName, type, data));
  EXPECT_FALSE(key_->SetValue(nulName, RegType::String, TextToRegBytes(u"y")));
  EXPECT_FALSE(key_->DeleteValue(nulName));
  ASSERT_TRUE(key_->QueryValue(u"a", type, data));
  EXPECT_EQ(data, TextToRegBytes(u"x"));
}

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32RegistryContract, RegistryContract, CWin32TestStore);
// Wine's registry, which these tests run against, does not keep the Windows registry's name
// order where folding to capitals and to small letters differ (RegistryNameOrderContract).
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RegistryNameOrderContract);
}  // namespace contract
}  // namespace wisplets
