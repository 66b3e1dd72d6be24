#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Utf.h"

namespace wisplets {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct DecodeCase {
  const char* label;
  std::string utf8;
  std::u16string utf16;
};

const DecodeCase kDecodeCases[] = {
    {"empty", "", u""},
    {"ascii", "abc", u"abc"},
    {"two-byte", "caf\xc3\xa9", u"caf\u00e9"},
    {"three-byte", "\xe2\x82\xac", u"\u20ac"},
    {"four-byte as a surrogate pair", "\xf0\x9f\x98\x80", u"\U0001F600"},
    {"highest character", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    {"NUL inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"lone continuation byte", "a\x80z", std::u16string{u'a', kReplacement, u'z'}},
    {"invalid lead byte", "\xff\xfe", std::u16string{kReplacement, kReplacement}},
    {"cut short at the end", "a\xe2\x82", std::u16string{u'a', kReplacement}},
    {"cut short by ASCII", "\xe2\x41", std::u16string{kReplacement, u'A'}},
    {"overlong NUL", "\xc0\x80", std::u16string{kReplacement}},
    {"overlong slash", "\xe0\x80\xaf", std::u16string{kReplacement}},
    {"encoded surrogate", "\xed\xa0\x80", std::u16string{kReplacement}},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", std::u16string{kReplacement}},
    {"five-byte lead", "\xf8\x88\x80\x80\x80", std::u16string(5, kReplacement)},
};

TEST(UtfTest, DecodesUtf8) {
  for (const DecodeCase& c : kDecodeCases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.label;
  }
}

TEST(UtfTest, EncodesValidTextBackToTheSameBytes) {
  for (const DecodeCase& c : kDecodeCases) {
    if (c.utf16.find(kReplacement) != std::u16string::npos) continue;
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.label;
  }
}

TEST(UtfTest, UnpairedSurrogatesBecomeTheReplacementCharacter) {
  const std::string replacement = "\xef\xbf\xbd";
  struct {
    std::u16string utf16;
    std::string utf8;
  } const cases[] = {
      {std::u16string{0xD800}, replacement},
      {std::u16string{0xDC00}, replacement},
      {std::u16string{0xD800, u'a'}, replacement + "a"},
      {std::u16string{0xDC00, 0xD800}, replacement + replacement},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, replacement + "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
}

TEST(UtfTest, LargeTextsRoundTrip) {
  std::u16string big;
  for (size_t i = 0; big.size() < (1u << 20); ++i) {
    big += static_cast<char16_t>(u'a' + i % 26);
    big += u"\u00e9\u20ac\U0001F600";
  }
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(big)), big);

  // A megabyte of broken bytes decodes to one replacement each, without reading past the end.
  const std::string broken(1u << 20, '\x80');
  EXPECT_EQ(Utf8ToUtf16(broken), std::u16string(broken.size(), kReplacement));
}

TEST(UtfTest, RegistryBytesAreLittleEndianWithATerminator) {
  EXPECT_EQ(TextToRegBytes(u""), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(TextToRegBytes(u"A\u20ac"), (std::vector<uint8_t>{0x41, 0, 0xAC, 0x20, 0, 0}));
}

TEST(UtfTest, RegistryBytesReadBackUpToTheFirstNul) {
  struct {
    std::vector<uint8_t> bytes;
    std::u16string text;
  } const cases[] = {
      {{}, u""},
      {{0x41}, u""},                     // a lone odd byte is dropped
      {{0x41, 0, 0x42}, u"A"},           // and so is an odd last byte
      {{0x41, 0, 0x42, 0}, u"AB"},       // no terminator needed
      {{0x41, 0, 0, 0, 0x42, 0}, u"A"},  // cut at the first NUL
      {{0xAC, 0x20, 0x3D, 0xD8, 0, 0xDE}, std::u16string{0x20AC, 0xD83D, 0xDE00}},
  };
  for (const auto& c : cases) EXPECT_EQ(RegBytesToText(c.bytes), c.text);
}

TEST(UtfTest, RegistryBytesRoundTripAnyTextWithoutNul) {
  const std::u16string texts[] = {u"", u"plain", u"\u00e9\u4f8b\U0001F600", std::u16string{0xD800},
                                  std::u16string(100000, u'x')};
  for (const std::u16string& text : texts) {
    EXPECT_EQ(RegBytesToText(TextToRegBytes(text)), text);
  }
  // A NUL inside ends the stored text, as it does for a REG_SZ value.
  EXPECT_EQ(RegBytesToText(TextToRegBytes(std::u16string(u"a\0b", 3))), u"a");
}

}  // namespace
}  // namespace wisplets
