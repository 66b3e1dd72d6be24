// The registry back end against the real registry (Wine's, in the test prefix). Every test
// works below a key of its own process, which it removes again.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>

#include "Win32TestSupport.h"
#include "model/Utf.h"
#include "platform/Registry.h"
#include "win32/store/Win32Registry.h"

namespace wisplets {
namespace {

using testing::DecimalText;

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
  return bytes;
}

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = registry_.OpenRoot(RegRoot::CurrentUser);
    ASSERT_NE(root_, nullptr);
    key_ = root_->CreateSubKey(u"Software\\Veltrix\\" + testKeyName_);
    ASSERT_NE(key_, nullptr);
  }

  void TearDown() override {
    key_.reset();
    if (!root_) return;
    if (auto parent = root_->OpenSubKey(u"Software\\Veltrix")) {
      parent->DeleteSubKeyTree(testKeyName_);
    }
  }

  std::vector<std::u16string> SubKeyNames(IRegKey& key) {
    std::vector<std::u16string> names;
    std::u16string name;
    for (uint32_t index = 0; key.EnumSubKey(index, 255, name); ++index) names.push_back(name);
    return names;
  }

  const std::u16string testKeyName_ = u"WispletsTest-" + DecimalText(GetCurrentProcessId());
  CWin32Registry registry_;
  std::unique_ptr<IRegKey> root_;
  std::unique_ptr<IRegKey> key_;
};

TEST_F(Win32RegistryTest, CreateMakesMissingParentsAndOpenFindsOnlyExistingKeys) {
  ASSERT_NE(key_->CreateSubKey(u"a\\b\\c"), nullptr);
  EXPECT_NE(key_->OpenSubKey(u"a"), nullptr);
  EXPECT_NE(key_->OpenSubKey(u"a\\b\\c"), nullptr);
  EXPECT_NE(key_->OpenSubKey(u"A\\B"), nullptr) << "key names ignore case";
  EXPECT_EQ(key_->OpenSubKey(u"missing"), nullptr);
  EXPECT_EQ(key_->OpenSubKey(u"a\\missing"), nullptr);
  // A name holding a NUL must not open the key named by the part before it.
  EXPECT_EQ(key_->OpenSubKey(std::u16string(u"a\0zz", 4)), nullptr);
  EXPECT_EQ(key_->CreateSubKey(std::u16string(u"a\0zz", 4)), nullptr);
}

TEST_F(Win32RegistryTest, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    std::u16string name;
    RegType type;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {u"text", RegType::String, TextToRegBytes(u"hello")},
      {u"", RegType::String, TextToRegBytes(u"default value")},
      {u"empty", RegType::String, TextToRegBytes(u"")},
      {u"binary", RegType::Binary, Bytes({0, 1, 0, 255, 7})},
      {u"nothing", RegType::Binary, {}},
      {u"number", RegType::Dword, Bytes({0x78, 0x56, 0x34, 0x12})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ASSERT_TRUE(key_->SetValue(c.name, c.type, c.data));
    RegType type = RegType::None;
    std::vector<uint8_t> data = Bytes({9, 9});
    ASSERT_TRUE(key_->QueryValue(c.name, type, data));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
}

TEST_F(Win32RegistryTest, LongStringValuesReadBackWhole) {
  // Page preferences grow past the 4096 bytes a fixed buffer would hold.
  std::u16string text;
  for (int i = 0; i < 6000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  text += u"\u00e9\u4e2d";
  CRegKey key(key_->CreateSubKey(u"long"));
  ASSERT_TRUE(key.SetString(u"values", text));
  std::u16string read;
  ASSERT_TRUE(key.QueryString(u"values", read));
  EXPECT_EQ(read, text);

  RegType type = RegType::None;
  std::vector<uint8_t> data;
  ASSERT_TRUE(key.get()->QueryValue(u"values", type, data));
  EXPECT_EQ(data.size(), (text.size() + 1) * 2);
}

TEST_F(Win32RegistryTest, ValueNamesIgnoreCase) {
  CRegKey key(key_->CreateSubKey(u"names"));
  ASSERT_TRUE(key.SetString(u"Startup", u"yes"));
  std::u16string read;
  EXPECT_TRUE(key.QueryString(u"STARTUP", read));
  EXPECT_EQ(read, u"yes");
  EXPECT_TRUE(key.DeleteValue(u"startup"));
  EXPECT_FALSE(key.QueryString(u"Startup", read));
  EXPECT_FALSE(key.DeleteValue(u"Startup")) << "deleting a missing value fails";
}

TEST_F(Win32RegistryTest, DwordReadsOnlyFromDwordValues) {
  CRegKey key(key_->CreateSubKey(u"dword"));
  ASSERT_TRUE(key.SetDword(u"last_update_check", 0x89ABCDEFu));
  uint32_t value = 0;
  ASSERT_TRUE(key.QueryDword(u"last_update_check", value));
  EXPECT_EQ(value, 0x89ABCDEFu);
  ASSERT_TRUE(key.SetString(u"text", u"42"));
  EXPECT_FALSE(key.QueryDword(u"text", value));
  EXPECT_FALSE(key.QueryDword(u"missing", value));
}

TEST_F(Win32RegistryTest, MissingValuesAndNulNamesFail) {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  EXPECT_FALSE(key_->QueryValue(u"missing", type, data));
  ASSERT_TRUE(key_->SetValue(u"a", RegType::String, TextToRegBytes(u"x")));
  const std::u16string nulName(u"a\0b", 3);
  EXPECT_FALSE(key_->QueryValue(nulName, type, data));
  EXPECT_FALSE(key_->SetValue(nulName, RegType::String, TextToRegBytes(u"y")));
  EXPECT_FALSE(key_->DeleteValue(nulName));
  ASSERT_TRUE(key_->QueryValue(u"a", type, data));
  EXPECT_EQ(data, TextToRegBytes(u"x"));
}

TEST_F(Win32RegistryTest, ValueNamesListInNameOrder) {
  auto key = key_->CreateSubKey(u"list");
  ASSERT_NE(key, nullptr);
  for (const char16_t* name : {u"b", u"C", u"", u"a"}) {
    ASSERT_TRUE(key->SetValue(name, RegType::String, TextToRegBytes(u"v")));
  }
  std::vector<std::u16string> names;
  ASSERT_TRUE(key->EnumValueNames(names));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"a", u"b", u"C"}));
}

TEST_F(Win32RegistryTest, SubKeysEnumerateEachOnceAndRespectTheNameLimit) {
  auto key = key_->CreateSubKey(u"enum");
  ASSERT_NE(key, nullptr);
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) {
    ASSERT_NE(key->CreateSubKey(name), nullptr);
  }
  const std::vector<std::u16string> names = SubKeyNames(*key);
  EXPECT_EQ(std::multiset<std::u16string>(names.begin(), names.end()),
            (std::multiset<std::u16string>{u"Alpha", u"beta", u"gamma"}));

  std::u16string name;
  EXPECT_FALSE(key->EnumSubKey(3, 255, name)) << "past the last subkey";
  // Find the index of "Alpha" and ask for it with a buffer one unit too small, then exact.
  const auto at = std::find(names.begin(), names.end(), u"Alpha") - names.begin();
  EXPECT_FALSE(key->EnumSubKey(static_cast<uint32_t>(at), 4, name));
  ASSERT_TRUE(key->EnumSubKey(static_cast<uint32_t>(at), 5, name));
  EXPECT_EQ(name, u"Alpha");
  EXPECT_TRUE(key->EnumSubKey(0, static_cast<size_t>(-1), name)) << "a huge limit is fine";
}

TEST_F(Win32RegistryTest, PlainDeleteRefusesAKeyWithSubKeys) {
  ASSERT_NE(key_->CreateSubKey(u"parent\\child"), nullptr);
  EXPECT_FALSE(key_->DeleteSubKey(u"parent"));
  EXPECT_NE(key_->OpenSubKey(u"parent\\child"), nullptr) << "nothing was removed";

  auto parent = key_->OpenSubKey(u"parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(parent->DeleteSubKey(u"child"));
  parent.reset();
  EXPECT_TRUE(key_->DeleteSubKey(u"PARENT"));
  EXPECT_EQ(key_->OpenSubKey(u"parent"), nullptr);
  EXPECT_FALSE(key_->DeleteSubKey(u"parent")) << "deleting a missing key fails";
}

TEST_F(Win32RegistryTest, TreeDeleteRemovesEverythingBelow) {
  auto deep = key_->CreateSubKey(u"tree\\a\\b");
  ASSERT_NE(deep, nullptr);
  ASSERT_TRUE(deep->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  ASSERT_NE(key_->CreateSubKey(u"tree\\c"), nullptr);
  ASSERT_NE(key_->CreateSubKey(u"sibling"), nullptr);
  deep.reset();

  EXPECT_TRUE(key_->DeleteSubKeyTree(u"tree"));
  EXPECT_EQ(key_->OpenSubKey(u"tree"), nullptr);
  EXPECT_NE(key_->OpenSubKey(u"sibling"), nullptr);
  EXPECT_FALSE(key_->DeleteSubKeyTree(u"tree")) << "deleting a missing tree fails";
}

TEST_F(Win32RegistryTest, EmptyNamesNeverDeleteTheKeyItself) {
  ASSERT_NE(key_->CreateSubKey(u"kept"), nullptr);
  ASSERT_TRUE(key_->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  EXPECT_FALSE(key_->DeleteSubKey(u""));
  EXPECT_FALSE(key_->DeleteSubKeyTree(u""));
  EXPECT_NE(key_->OpenSubKey(u"kept"), nullptr);
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  EXPECT_TRUE(key_->QueryValue(u"v", type, data));
}

TEST_F(Win32RegistryTest, AKeyDeletedMeanwhileFailsQuietly) {
  auto gone = key_->CreateSubKey(u"gone");
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(key_->DeleteSubKeyTree(u"gone"));
  EXPECT_FALSE(gone->SetValue(u"v", RegType::String, TextToRegBytes(u"x")));
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  EXPECT_FALSE(gone->QueryValue(u"v", type, data));
  EXPECT_EQ(gone->CreateSubKey(u"x"), nullptr);
  EXPECT_EQ(key_->OpenSubKey(u"gone"), nullptr);
}

}  // namespace
}  // namespace wisplets
