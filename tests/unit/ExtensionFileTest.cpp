#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/ExtensionFile.h"

namespace wisplets {
namespace {

using Texts = std::vector<std::u16string>;

struct NameCase {
  const char* label;
  std::u16string script;
  std::optional<std::u16string> name;
};

// How one line is read, shown through the "name" key.
const NameCase kLineCases[] = {
    {"no blank after the slashes", u"//@name Mail", u"Mail"},
    {"blanks and repeated @", u"//   @@ name Mail", u"Mail"},
    {"@ and blanks mixed", u"// @ @ @name Mail", u"Mail"},
    {"tab before the first @", u"//\t@name Mail", u"Mail"},
    {"tab separator", u"// @name\tMail", u"Mail"},
    {"blanks before the slashes", u"  // @name Mail", std::nullopt},
    {"tab before the slashes", u"\t// @name Mail", std::nullopt},
    {"single slash", u"/ @name Mail", std::nullopt},
    {"block comment opener", u"/* @name Mail */", std::nullopt},
    {"no @", u"// name Mail", std::nullopt},
    {"text before the @", u"// x @name Mail", std::nullopt},
    {"no value", u"// @name", std::nullopt},
    {"no value, line end", u"// @name\n", std::nullopt},
    {"key then blanks only", u"// @name   ", u""},
    {"inner blanks kept", u"// @name  My  Mail ", u"My  Mail"},
    {"tab in the prefix leaves an empty key", u"// @\tname Mail", std::nullopt},
    {"key ends at its first blank", u"// @name Mail Box", u"Mail Box"},
    {"white space trimmed from the value", u"// @name \t\v\fMail\t\v\f ", u"Mail"},
    {"capitals in the key", u"// @NAME Mail", u"Mail"},
    {"mixed case key", u"// @nAmE Mail", u"Mail"},
    {"only A to Z fold", u"// @N\u00c1ME Mail", std::nullopt},
    {"longer key", u"// @names Mail", std::nullopt},
    {"key that only starts like name", u"// @nam Mail", std::nullopt},
    {"non-ASCII value", u"// @name \u00c9crit \u4f8b\U0001F600", u"\u00c9crit \u4f8b\U0001F600"},
    {"NUL inside the value", std::u16string(u"// @name a\0b", 12), std::u16string(u"a\0b", 3)},
    {"the last line wins", u"// @name One\n// @name Two\n", u"Two"},
    {"empty value does not erase", u"// @name One\n// @name\n", u"One"},
    {"inside a block comment", u"/*\n// @name Mail\n*/", u"Mail"},
    {"inside a string", u"var s = '\\\n// @name Mail\n';", u"Mail"},
    {"slashes only", u"//", std::nullopt},
    {"slashes and @ only", u"//@", std::nullopt},
    {"@ and blank only", u"//@ ", std::nullopt},
};

TEST(ExtensionFileTest, ReadsOneLine) {
  for (const NameCase& c : kLineCases) {
    EXPECT_EQ(ReadExtensionMetadata(c.script).name, c.name) << c.label;
  }
}

// Line ends: the line runs to the later of the next CR and the next LF.
const NameCase kLineEndCases[] = {
    {"LF", u"x\n// @name Mail\ny\n", u"Mail"},
    {"CR LF", u"x\r\n// @name Mail\r\ny\r\n", u"Mail"},
    {"CR", u"x\r// @name Mail\ry\r", u"Mail"},
    {"CR LF at the end of the text", u"// @name Mail\r\n", u"Mail"},
    {"no line end at all", u"// @name Mail", u"Mail"},
    {"LF then a later CR joins the lines", u"// @name Mail\nmore\r", u"Mail\nmore"},
    {"CR then a later LF joins the lines", u"// @name Mail\rmore\n", u"Mail\rmore"},
    {"the next line after a joined one", u"a\nb\r// @name Mail\n", u"Mail"},
    {"a line swallowed by a joined one", u"x\n// @name Mail\r", std::nullopt},
    {"LF CR", u"// @name Mail\n\r", u"Mail"},
    {"blank lines", u"\n\n\r\n\r// @name Mail\n\n", u"Mail"},
};

TEST(ExtensionFileTest, SplitsLinesByTheLaterLineEnd) {
  for (const NameCase& c : kLineEndCases) {
    EXPECT_EQ(ReadExtensionMetadata(c.script).name, c.name) << c.label;
  }
}

TEST(ExtensionFileTest, ReadsEveryKey) {
  const ExtensionMetadata m = ReadExtensionMetadata(
      u"// ==UserScript==\r\n"
      u"// @name        Mail\r\n"
      u"// @url         https://mail.example.net/inbox?a=1//b\r\n"
      u"// @icon        https://mail.example.net/favicon.ico\r\n"
      u"// @include     https://mail.example.net/*\r\n"
      u"// @exclude     https://mail.example.net/logout\r\n"
      u"// @include     https://login.example.net/*\r\n"
      u"// @exclude     *.pdf\r\n"
      u"// @unknown     ignored\r\n"
      u"// ==/UserScript==\r\n"
      u"SSB.notification('hi'); // @name Not a metadata line\r\n");
  EXPECT_EQ(m.name, u"Mail");
  EXPECT_EQ(m.url, u"https://mail.example.net/inbox?a=1//b");
  EXPECT_EQ(m.icon, u"https://mail.example.net/favicon.ico");
  EXPECT_EQ(m.includes, (Texts{u"https://mail.example.net/*", u"https://login.example.net/*"}));
  EXPECT_EQ(m.excludes, (Texts{u"https://mail.example.net/logout", u"*.pdf"}));
}

TEST(ExtensionFileTest, KeysIgnoreAsciiCase) {
  const ExtensionMetadata m =
      ReadExtensionMetadata(u"//@URL a\n//@Icon b\n//@INCLUDE c\n//@ExClude d\n");
  EXPECT_EQ(m.url, u"a");
  EXPECT_EQ(m.icon, u"b");
  EXPECT_EQ(m.includes, Texts{u"c"});
  EXPECT_EQ(m.excludes, Texts{u"d"});
}

TEST(ExtensionFileTest, NoMetadataLeavesEverythingUnset) {
  const std::u16string scripts[] = {u"",  u"\n",         u"alert(1);\n",
                                    u"/", u"@name Mail", u"<html><body>not a script</body></html>"};
  for (const std::u16string& script : scripts) {
    const ExtensionMetadata m = ReadExtensionMetadata(script);
    EXPECT_FALSE(m.url || m.name || m.icon);
    // The caller supplies the "*" pattern when there is no include line.
    EXPECT_TRUE(m.includes.empty());
    EXPECT_TRUE(m.excludes.empty());
  }
}

TEST(ExtensionFileTest, RepeatedIncludeLinesAreAllKeptInOrder) {
  const ExtensionMetadata m =
      ReadExtensionMetadata(u"// @include b\n// @include a\n// @include b\n");
  EXPECT_EQ(m.includes, (Texts{u"b", u"a", u"b"}));
}

TEST(ExtensionFileTest, HandlesLargeScripts) {
  // Many short LF lines and one CR far away: every line must not search to the end again.
  std::u16string script;
  for (int i = 0; i < 100000; ++i) script += u"var x = 1;\n";
  script += u"// @name Mail\n\r";
  EXPECT_EQ(ReadExtensionMetadata(script).name, std::nullopt);  // joined up to the CR

  std::u16string lines;
  for (int i = 0; i < 100000; ++i) lines += u"// @include p\r\n";
  EXPECT_EQ(ReadExtensionMetadata(lines).includes.size(), 100000u);

  const std::u16string hugeValue(1u << 20, u'v');
  EXPECT_EQ(ReadExtensionMetadata(u"// @url " + hugeValue).url, hugeValue);
  EXPECT_EQ(ReadExtensionMetadata(std::u16string(1u << 20, u'/')).name, std::nullopt);
  EXPECT_EQ(ReadExtensionMetadata(u"//" + std::u16string(1u << 20, u'@')).name, std::nullopt);
}

}  // namespace
}  // namespace wisplets
