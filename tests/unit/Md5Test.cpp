#include <gtest/gtest.h>

#include <string>

#include "model/Md5.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

struct DigestCase {
  std::string message;
  const char* hex;
};

// The test suite of RFC 1321 appendix A.5, then lengths around the padding boundaries (the
// length field fits after 55 bytes of a block but not after 56), and bytes that a C-string
// implementation would lose.
const DigestCase kDigestCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
    {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
    {std::string(127, 'a'), "020406e1d05cdc2aa287641f7ae2cc39"},
    {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
    {std::string(129, 'a'), "b325dc1c6f5e7a2b7cf465b9feab7948"},
    {std::string("\0\0\0\xff\x80", 5), "bc32fbdd689e597e0ff7ae475f55e217"},
    {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
};

TEST(Md5Test, MatchesKnownDigests) {
  for (const DigestCase& c : kDigestCases) {
    EXPECT_EQ(Md5Hex(c.message), c.hex) << "length " << c.message.size();
  }
}

TEST(Md5Test, DigestBytesAreTheHexDigitsInOrder) {
  const auto digest = Md5Digest(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[1], 0x01);
  EXPECT_EQ(digest[15], 0x72);
}

TEST(Md5Test, NoDataIsTheEmptyMessage) {
  const auto empty = Md5Digest(nullptr, 0);
  const auto expected = Md5Digest(reinterpret_cast<const uint8_t*>(""), 0);
  EXPECT_EQ(empty, expected);
  // A null pointer with a size must not be read.
  EXPECT_EQ(Md5Digest(nullptr, 5), expected);
}

TEST(KeyNameTest, IsTheDigestOfTheAddressBytes) {
  EXPECT_EQ(KeyNameOf(u"http://mail.example.net/inbox"), u"e21aa7f4524fb8ace3a524e3fdaba533");
  // A trailing "/" makes another Wisplet.
  EXPECT_EQ(KeyNameOf(u"http://mail.example.net/inbox/"), u"5bcaffb8b9fc3b4c9f2f12df331d376c");
  EXPECT_EQ(KeyNameOf(u""), u"d41d8cd98f00b204e9800998ecf8427e");
}

// The key name is the digest of the address's narrow form: its UTF-8 bytes on Linux, its bytes
// in the ANSI code page on Windows (there the digests below are those of code page 1252, which
// Western European Windows and Wine's usual set-up use, where "\u00e9" is one byte and
// characters beyond it become "?").
TEST(KeyNameTest, HashesTheNarrowCodePageForm) {
  const bool windows = platform::kPathSeparator == u'\\';
  if (windows && platform::ToNarrow(u"\u00e9") != "\xe9") {
    GTEST_SKIP() << "the Windows digests are for code page 1252";
  }
  struct Case {
    std::u16string address;
    const char16_t* utf8;    // Linux
    const char16_t* cp1252;  // Windows
  };
  const Case cases[] = {
      {u"caf\u00e9.example", u"4877b56b28b29a7127d46445690830c1",
       u"81dfd6add628a6c1fde31c2d17d27156"},
      {u"\u4f8b\u3048.jp", u"341463955e0293d24e02d301482a2fa4",
       u"69896b36908b1aadbafd63bb84809728"},
      {std::u16string(u"a\0b", 3), u"70350f6027bce3713f6b76473084309b",
       u"70350f6027bce3713f6b76473084309b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyNameOf(c.address), windows ? c.cp1252 : c.utf8);
  }
}

TEST(KeyNameTest, IsCaseSensitiveAndAlways32LowerHexDigits) {
  const std::u16string lower = KeyNameOf(u"http://a.example/");
  EXPECT_NE(lower, KeyNameOf(u"HTTP://A.EXAMPLE/"));
  ASSERT_EQ(lower.size(), 32u);
  for (char16_t c : lower) {
    EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
  }
}

}  // namespace
}  // namespace wisplets
