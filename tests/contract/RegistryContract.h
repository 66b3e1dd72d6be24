// The settings store's contract (platform/Registry.h), as one typed test suite that runs against
// every store: the in-memory fake the unit tests use, the SQLite store on Linux and the Windows
// registry under Wine. What one store does and another does not is a fault of one of them.
//
// A store under test is a type with a default constructor and
//   std::unique_ptr<IRegKey> CreateTestKey();
// which gives an empty key that belongs to the test alone; the object removes it again when it
// goes. Each tier instantiates the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(SqliteRegistryContract, RegistryContract, CSqliteTestStore);
// and, for the stores that keep the registry's name order themselves (not the Windows store,
// whose order under Wine is Wine's), RegistryNameOrderContract at the end of this file.
//
// Behaviour that belongs to one store only (files, locks and processes of the SQLite store, the
// registry's refusal of names holding a NUL) is tested beside that store, not here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Utf.h"
#include "platform/Registry.h"

namespace wisplets::contract {

inline std::vector<std::u16string> SubKeyNames(IRegKey& key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (uint32_t index = 0; key.EnumSubKey(index, 255, name); ++index) names.push_back(name);
  return names;
}

inline std::vector<std::u16string> ValueNames(IRegKey& key) {
  std::vector<std::u16string> names;
  EXPECT_TRUE(key.EnumValueNames(names));
  return names;
}

// A value's bytes; nullopt when it cannot be read.
inline std::optional<std::vector<uint8_t>> ValueBytes(IRegKey& key, const std::u16string& name) {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  if (!key.QueryValue(name, type, data)) return std::nullopt;
  return data;
}

inline bool SetText(IRegKey& key, const std::u16string& name, const std::u16string& text) {
  return key.SetValue(name, RegType::String, TextToRegBytes(text));
}

template <typename Store>
class RegistryContract : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = store_.CreateTestKey();
    ASSERT_NE(key_, nullptr);
  }

  IRegKey& key() { return *key_; }

  Store store_;
  std::unique_ptr<IRegKey> key_;
};

TYPED_TEST_SUITE_P(RegistryContract);

TYPED_TEST_P(RegistryContract, CreateMakesTheKeysAboveAndOpenFindsOnlyExistingKeys) {
  IRegKey& key = this->key();
  ASSERT_NE(key.CreateSubKey(u"a\\b\\c"), nullptr);
  EXPECT_EQ(SubKeyNames(key), std::vector<std::u16string>{u"a"});
  std::unique_ptr<IRegKey> middle = key.OpenSubKey(u"a\\b");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(SubKeyNames(*middle), std::vector<std::u16string>{u"c"});
  EXPECT_NE(key.OpenSubKey(u"a\\b\\c"), nullptr);
  EXPECT_EQ(key.OpenSubKey(u"missing"), nullptr);
  EXPECT_EQ(key.OpenSubKey(u"a\\missing"), nullptr);
  EXPECT_EQ(key.OpenSubKey(u"a\\b\\c\\d"), nullptr);
  EXPECT_EQ(SubKeyNames(key), std::vector<std::u16string>{u"a"}) << "opening creates nothing";

  // Creating a key that exists opens it.
  std::unique_ptr<IRegKey> again = key.CreateSubKey(u"a\\b");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(SetText(*again, u"v", u"x"));
  EXPECT_EQ(ValueBytes(*middle, u"v"), TextToRegBytes(u"x"));

  // An empty path is the key itself.
  std::unique_ptr<IRegKey> itself = middle->OpenSubKey(u"");
  ASSERT_NE(itself, nullptr);
  EXPECT_EQ(ValueBytes(*itself, u"v"), TextToRegBytes(u"x"));
  std::unique_ptr<IRegKey> created = middle->CreateSubKey(u"");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(ValueBytes(*created, u"v"), TextToRegBytes(u"x"));
  EXPECT_EQ(SubKeyNames(*middle), std::vector<std::u16string>{u"c"});
}

TYPED_TEST_P(RegistryContract, ValuesKeepTheirTypeAndBytesOfAnyLength) {
  struct Case {
    std::u16string name;
    RegType type;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases = {
      {u"text", RegType::String, TextToRegBytes(u"http://example.test/")},
      {u"", RegType::String, TextToRegBytes(u"the default value")},
      {u"empty text", RegType::String, TextToRegBytes(u"")},
      {u"number", RegType::Dword, {0x78, 0x56, 0x34, 0x12}},
      {u"no bytes", RegType::Binary, {}},
      {u"nuls", RegType::Binary, {0, 0, 1, 0, 255}},
      {u"other type", static_cast<RegType>(7), {'a', 0, 'b', 0, 0, 0, 0, 0}},
  };
  // Lengths around the sizes a fixed buffer or a page would have, and a large value.
  for (const size_t length :
       {1u, 2u, 3u, 5u, 255u, 256u, 4095u, 4096u, 4097u, 65537u, (1u << 20) + 7u}) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    cases.push_back({u"length " + Utf8ToUtf16(std::to_string(length)), RegType::Binary, bytes});
  }
  IRegKey& key = this->key();
  for (const Case& c : cases) ASSERT_TRUE(key.SetValue(c.name, c.type, c.data)) << c.data.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    RegType type = RegType::None;
    std::vector<uint8_t> data = {9, 9};
    ASSERT_TRUE(key.QueryValue(c.name, type, data));
    EXPECT_EQ(type, c.type);
    EXPECT_TRUE(data == c.data) << data.size() << " bytes read";
  }

  // A new write replaces type and bytes whole, a shorter value too.
  ASSERT_TRUE(key.SetValue(u"nuls", RegType::String, TextToRegBytes(u"x")));
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  ASSERT_TRUE(key.QueryValue(u"nuls", type, data));
  EXPECT_EQ(type, RegType::String);
  EXPECT_EQ(data, TextToRegBytes(u"x"));

  data = {9};
  EXPECT_FALSE(key.QueryValue(u"missing", type, data));
}

TYPED_TEST_P(RegistryContract, TextsAndNumbersReadBackThroughTheKeyWrapper) {
  CRegKey key(this->key().CreateSubKey(u"wrapper"));
  ASSERT_TRUE(key.IsOpen());
  // Page preferences grow past the 4096 bytes a fixed buffer would hold.
  std::u16string text;
  for (int i = 0; i < 6000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  text += u"\u00e9\u4e2d\U0001F600";
  ASSERT_TRUE(key.SetString(u"values", text));
  std::u16string read;
  ASSERT_TRUE(key.QueryString(u"values", read));
  EXPECT_EQ(read, text);
  ASSERT_TRUE(key.SetString(u"empty", u""));
  ASSERT_TRUE(key.QueryString(u"empty", read));
  EXPECT_EQ(read, u"");

  ASSERT_TRUE(key.SetDword(u"last_update_check", 0x89ABCDEFu));
  uint32_t number = 0;
  ASSERT_TRUE(key.QueryDword(u"last_update_check", number));
  EXPECT_EQ(number, 0x89ABCDEFu);
  // Only a four-byte REG_DWORD is a number.
  EXPECT_FALSE(key.QueryDword(u"values", number));
  ASSERT_TRUE(key.get()->SetValue(u"short", RegType::Dword, {1, 2}));
  EXPECT_FALSE(key.QueryDword(u"short", number));
  EXPECT_FALSE(key.QueryDword(u"missing", number));
  EXPECT_FALSE(key.QueryString(u"missing", read));
}

TYPED_TEST_P(RegistryContract, NamesCompareWithoutRegardToAsciiCase) {
  IRegKey& top = this->key();
  std::unique_ptr<IRegKey> key = top.CreateSubKey(u"Software\\Veltrix");
  ASSERT_NE(key, nullptr);
  ASSERT_TRUE(SetText(*key, u"url", u"first"));

  std::unique_ptr<IRegKey> upper = top.CreateSubKey(u"SOFTWARE\\VELTRIX");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(SubKeyNames(top), std::vector<std::u16string>{u"Software"}) << "one key, first name";
  EXPECT_NE(top.OpenSubKey(u"software\\veltrix"), nullptr);
  EXPECT_EQ(ValueBytes(*upper, u"URL"), TextToRegBytes(u"first"));

  // Writing under another spelling replaces the value and keeps the stored name.
  ASSERT_TRUE(SetText(*upper, u"Url", u"second"));
  EXPECT_EQ(ValueNames(*key), std::vector<std::u16string>{u"url"});
  EXPECT_EQ(ValueBytes(*key, u"url"), TextToRegBytes(u"second"));

  EXPECT_TRUE(key->DeleteValue(u"URL"));
  EXPECT_EQ(ValueBytes(*key, u"url"), std::nullopt);
  EXPECT_TRUE(top.DeleteSubKey(u"software\\VELTRIX"));
  EXPECT_EQ(top.OpenSubKey(u"Software\\Veltrix"), nullptr);
}

TYPED_TEST_P(RegistryContract, NamesAndTextsBeyondAsciiAreKeptExactly) {
  IRegKey& key = this->key();
  const std::u16string name = u"\u65e5\u672c \U0001F600 \u00fc";
  std::unique_ptr<IRegKey> child = key.CreateSubKey(name);
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(SetText(key, name, name));
  EXPECT_EQ(SubKeyNames(key), std::vector<std::u16string>{name});
  EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{name});
  EXPECT_EQ(ValueBytes(key, name), TextToRegBytes(name));
  EXPECT_NE(key.OpenSubKey(name), nullptr);
}

TYPED_TEST_P(RegistryContract, SubKeysEnumerateInNameOrder) {
  IRegKey& key = this->key();
  // Names whose order is the same whether letters are folded to capitals or to small letters
  // (RegistryNameOrderContract below has those where the two differ).
  const std::vector<std::u16string> created = {u"beta", u"Zeta",    u"alpha",
                                               u"B1",   u"a\u00e9", u"10"};
  const std::vector<std::u16string> ordered = {u"10", u"alpha", u"a\u00e9",
                                               u"B1", u"beta",  u"Zeta"};
  for (const std::u16string& name : created) ASSERT_NE(key.CreateSubKey(name), nullptr);
  EXPECT_EQ(SubKeyNames(key), ordered);

  std::u16string name = u"unchanged";
  EXPECT_FALSE(key.EnumSubKey(static_cast<uint32_t>(ordered.size()), 255, name)) << "past the end";
  // maxNameChars counts UTF-16 units; a name longer than that is not given at all.
  EXPECT_FALSE(key.EnumSubKey(1, 4, name)) << "\"alpha\" needs 5 units";
  EXPECT_EQ(name, u"unchanged");
  ASSERT_TRUE(key.EnumSubKey(1, 5, name));
  EXPECT_EQ(name, u"alpha");
  ASSERT_TRUE(key.EnumSubKey(5, static_cast<size_t>(-1), name)) << "a huge limit is fine";
  EXPECT_EQ(name, u"Zeta");
}

TYPED_TEST_P(RegistryContract, ValueNamesListInNameOrder) {
  IRegKey& key = this->key();
  // Names whose order is the same whether letters are folded to capitals or to small letters,
  // with the default value (the empty name) first.
  for (const std::u16string& name :
       {std::u16string(u"beta"), std::u16string(u"C"), std::u16string(u""),
        std::u16string(u"a\u00e9"), std::u16string(u"alpha"), std::u16string(u"10")}) {
    ASSERT_TRUE(SetText(key, name, u"v"));
  }
  EXPECT_EQ(ValueNames(key),
            (std::vector<std::u16string>{u"", u"10", u"alpha", u"a\u00e9", u"beta", u"C"}));
  // Deleting reports whether there was a value.
  EXPECT_TRUE(key.DeleteValue(u"ALPHA"));
  EXPECT_FALSE(key.DeleteValue(u"alpha"));
  EXPECT_TRUE(key.DeleteValue(u""));
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"10", u"a\u00e9", u"beta", u"C"}));
}

TYPED_TEST_P(RegistryContract, PlainDeleteRefusesAKeyWithSubKeys) {
  IRegKey& key = this->key();
  std::unique_ptr<IRegKey> parent = key.CreateSubKey(u"P");
  ASSERT_NE(parent, nullptr);
  std::unique_ptr<IRegKey> grandchild = parent->CreateSubKey(u"child\\grandchild");
  ASSERT_NE(grandchild, nullptr);
  ASSERT_TRUE(SetText(*grandchild, u"v", u"x"));
  grandchild.reset();

  EXPECT_FALSE(key.DeleteSubKey(u"P"));
  EXPECT_FALSE(parent->DeleteSubKey(u"child"));
  EXPECT_NE(key.OpenSubKey(u"P\\child\\grandchild"), nullptr) << "nothing was removed";

  // A path below the key names the key to delete; names ignore case here too.
  EXPECT_TRUE(parent->DeleteSubKey(u"CHILD\\Grandchild"));
  EXPECT_EQ(key.OpenSubKey(u"P\\child\\grandchild"), nullptr);
  EXPECT_NE(key.OpenSubKey(u"P\\child"), nullptr);
  EXPECT_TRUE(parent->DeleteSubKey(u"child"));
  EXPECT_FALSE(parent->DeleteSubKey(u"child")) << "already gone";
  EXPECT_FALSE(parent->DeleteSubKey(u"missing\\deeper"));
  // An empty name would name the key itself, which is never deleted through itself.
  EXPECT_FALSE(parent->DeleteSubKey(u""));
  EXPECT_NE(key.OpenSubKey(u"P"), nullptr);
  parent.reset();
  EXPECT_TRUE(key.DeleteSubKey(u"p"));
  EXPECT_EQ(SubKeyNames(key), std::vector<std::u16string>{});
}

TYPED_TEST_P(RegistryContract, TreeDeleteRemovesEverythingBelowAndNothingElse) {
  IRegKey& key = this->key();
  for (const char16_t* path : {u"Wisplets\\a\\x", u"Wisplets\\a\\y\\z", u"Wisplets\\b"}) {
    std::unique_ptr<IRegKey> created = key.CreateSubKey(path);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(SetText(*created, u"url", path));
  }
  ASSERT_TRUE(SetText(key, u"magic", u"{id}"));

  EXPECT_TRUE(key.DeleteSubKeyTree(u"Wisplets\\A"));
  EXPECT_EQ(key.OpenSubKey(u"Wisplets\\a"), nullptr);
  EXPECT_EQ(key.OpenSubKey(u"Wisplets\\a\\y\\z"), nullptr);
  std::unique_ptr<IRegKey> sibling = key.OpenSubKey(u"Wisplets\\b");
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(ValueBytes(*sibling, u"url"), TextToRegBytes(u"Wisplets\\b"));
  EXPECT_EQ(ValueBytes(key, u"magic"), TextToRegBytes(u"{id}"));
  EXPECT_FALSE(key.DeleteSubKeyTree(u"Wisplets\\a")) << "already gone";
  EXPECT_FALSE(key.DeleteSubKeyTree(u"missing"));
  // An empty name would empty the key itself.
  EXPECT_FALSE(key.DeleteSubKeyTree(u""));
  EXPECT_NE(key.OpenSubKey(u"Wisplets\\b"), nullptr);
  EXPECT_EQ(ValueBytes(key, u"magic"), TextToRegBytes(u"{id}"));

  EXPECT_TRUE(key.DeleteSubKeyTree(u"Wisplets"));
  EXPECT_EQ(SubKeyNames(key), std::vector<std::u16string>{});
}

TYPED_TEST_P(RegistryContract, EveryOperationOnADeletedKeyFails) {
  IRegKey& key = this->key();
  std::unique_ptr<IRegKey> gone = key.CreateSubKey(u"abc");
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(SetText(*gone, u"url", u"http://a/"));
  ASSERT_NE(gone->CreateSubKey(u"child"), nullptr);
  ASSERT_TRUE(key.DeleteSubKeyTree(u"abc"));

  RegType type = RegType::None;
  std::vector<uint8_t> data;
  std::vector<std::u16string> names;
  std::u16string name;
  EXPECT_FALSE(gone->QueryValue(u"url", type, data));
  EXPECT_FALSE(SetText(*gone, u"url", u"lost"));
  EXPECT_FALSE(gone->DeleteValue(u"url"));
  EXPECT_FALSE(gone->EnumValueNames(names));
  EXPECT_FALSE(gone->EnumSubKey(0, 255, name));
  EXPECT_EQ(gone->CreateSubKey(u"new"), nullptr);
  EXPECT_EQ(gone->OpenSubKey(u"child"), nullptr);
  EXPECT_FALSE(gone->DeleteSubKey(u"child"));
  EXPECT_FALSE(gone->DeleteSubKeyTree(u"child"));
  EXPECT_EQ(key.OpenSubKey(u"abc"), nullptr);

  // A new key of the same name is another key: the old handle does not reach it.
  std::unique_ptr<IRegKey> again = key.CreateSubKey(u"abc");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(SetText(*again, u"url", u"http://b/"));
  EXPECT_FALSE(gone->QueryValue(u"url", type, data));
  EXPECT_FALSE(SetText(*gone, u"url", u"lost"));
  EXPECT_EQ(ValueBytes(*again, u"url"), TextToRegBytes(u"http://b/"));
}

REGISTER_TYPED_TEST_SUITE_P(RegistryContract, CreateMakesTheKeysAboveAndOpenFindsOnlyExistingKeys,
                            ValuesKeepTheirTypeAndBytesOfAnyLength,
                            TextsAndNumbersReadBackThroughTheKeyWrapper,
                            NamesCompareWithoutRegardToAsciiCase,
                            NamesAndTextsBeyondAsciiAreKeptExactly, SubKeysEnumerateInNameOrder,
                            ValueNamesListInNameOrder, PlainDeleteRefusesAKeyWithSubKeys,
                            TreeDeleteRemovesEverythingBelowAndNothingElse,
                            EveryOperationOnADeletedKeyFails);

// The registry's name order where folding to capitals and folding to small letters differ: the
// Windows registry keeps subkeys sorted by their names in capitals, so "[" and "_" sort after
// every letter. The stores that keep this order themselves, the fake and the SQLite store, also
// list value names in it. (Wine's registry, which the Windows store's tests run against, sorts
// subkeys by their names in small letters, so it is left out here.)
template <typename Store>
class RegistryNameOrderContract : public RegistryContract<Store> {};

TYPED_TEST_SUITE_P(RegistryNameOrderContract);

TYPED_TEST_P(RegistryNameOrderContract, SubKeysAndValuesEnumerateInTheRegistrysNameOrder) {
  IRegKey& key = this->key();
  const std::vector<std::u16string> created = {u"beta", u"_x", u"Zeta",    u"alpha",
                                               u"B1",   u"[y", u"a\u00e9", u"10"};
  const std::vector<std::u16string> ordered = {u"10",   u"alpha", u"a\u00e9", u"B1",
                                               u"beta", u"Zeta",  u"[y",      u"_x"};
  for (const std::u16string& name : created) {
    ASSERT_NE(key.CreateSubKey(name), nullptr);
    ASSERT_TRUE(SetText(key, name, name));
  }
  EXPECT_EQ(SubKeyNames(key), ordered);
  EXPECT_EQ(ValueNames(key), ordered);
  std::u16string name;
  ASSERT_TRUE(key.EnumSubKey(7, 255, name));
  EXPECT_EQ(name, u"_x");
}

REGISTER_TYPED_TEST_SUITE_P(RegistryNameOrderContract,
                            SubKeysAndValuesEnumerateInTheRegistrysNameOrder);

}  // namespace wisplets::contract
