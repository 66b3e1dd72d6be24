/*
 * Checks the text, address and file helpers, with tables of inputs and expected results that
 * include embedded zeros, lone surrogates and very long text. The MIME tests put a fake database
 * among the services through a scope object, so that they can see what was asked. The file tests
 * write their bytes into a temporary folder first. The tests of temporary names point TMP at a
 * folder of their own and read the current number from a returned name, because the numbering runs
 * on from call to call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/MimeDatabase.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

// These are 1,048,576 UTF-16 units. Being lower case, the letter passes UrlToName unchanged and
// needs folding to match the capital A used against it in the tests that ignore case.
const std::u16string kMegabyte(1u << 20, u'a');

// Widening unit by unit is right only for ASCII: where char is signed, the byte 0xE9 would turn
// into the unit 0xFFE9.
std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}
// Keeps only the low byte of each unit, so the text must be ASCII. std::stoull needs this, as it
// takes no char16_t text.
std::string Narrow(const std::u16string& ascii) {
  std::string out;
  for (char16_t c : ascii) out += static_cast<char>(c);
  return out;
}

TEST(SplitUrlTest, SplitsHostAndPath) {
  struct {
    std::u16string address, host, path;
  } const cases[] = {
      {u"scheme://a.b/c/d?e", u"a.b", u"c/d?e"},
      {u"a.b", u"a.b", u""},
      {u"a.b/", u"a.b", u""},
      {u"scheme://h:81/x", u"h:81", u"x"},
      {u"http://user:pw@h/x", u"user:pw@h", u"x"},
      {u"", u"", u""},
      {u"://", u"", u""},
      {u"/", u"", u""},
      {u"/path", u"", u"path"},
      {u"a://b://c/d", u"b:", u"/c/d"},  // only the first "://" is dropped
      {u"h/x://y", u"y", u""},           // "://" counts wherever it stands
      {u"h\\x", u"h\\x", u""},
      {u"http://\u4f8b\u3048.jp/\u00e9", u"\u4f8b\u3048.jp", u"\u00e9"},
      {std::u16string(u"h\0x/p\0q", 7), std::u16string(u"h\0x", 3), std::u16string(u"p\0q", 3)},
      {u"http://h/" + kMegabyte, u"h", kMegabyte},
  };
  for (const auto& c : cases) {
    const SplitAddress split = SplitUrl(c.address);
    EXPECT_EQ(split.host, c.host);
    EXPECT_EQ(split.path, c.path);
  }
}

TEST(UrlToNameTest, DerivesDisplayNames) {
  struct {
    std::u16string address, name;
  } const cases[] = {
      {u"Mail.Example.NET/Inbox", u"mail.example_inbox"},
      {u"http://www.example.com/", u"example_"},
      {u"https://mail.example.org/a", u"https___mail.example_a"},
      {u"community.com", u"community"},
      {u"company.com.au", u"company.au"},
      {u"www.www.", u""},
      {u"wwww.x", u"wx"},  // one pass: "w" + "x" stays
      {u"http:/", u"http__"},
      {u"ftp://host:21/a b-c_d.e", u"ftp___host_21_a b-c_d.e"},
      {u".co.comm", u".com"},  // the removal makes no new match
      {u"\u00c9T\u00c9.example", u"_t_.example"},
      {u"\U0001F600", u"__"},  // one "_" per UTF-16 unit
      {std::u16string(u"a\0b", 3), u"a_b"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlToName(c.address), c.name);
  // Space, dot, hyphen and underscore are missing here because they stay as they are.
  const std::u16string punctuation = u"!\"#$%&'()*+,/:;<=>?@[\\]^`{|}~\t\r\n";
  EXPECT_EQ(UrlToName(punctuation), std::u16string(punctuation.size(), u'_'));
  EXPECT_EQ(UrlToName(u"WWW." + kMegabyte + u".COM"), kMegabyte);
}

// The output mixes two encodings: a unit up to 0xFF becomes one byte, a character beyond that its
// UTF-8 bytes. A surrogate without its partner becomes U+FFFD, which is ef bf bd. In the last case
// the first D83D has no low half after it and is replaced, while the second pairs with DE00.
TEST(UrlEncodeTest, EncodesEverythingButLettersAndDigits) {
  struct {
    std::u16string text, encoded;
  } const cases[] = {
      {u"", u""},
      {u"AZaz09", u"AZaz09"},
      {u" ", u"%20"},
      {u"-_.~", u"%2d%5f%2e%7e"},
      {u"a b&c=d/e?f", u"a%20b%26c%3dd%2fe%3ff"},
      {u"\u00e9", u"%e9"},  // Latin-1 units as one byte
      {u"\u00ff\u0080", u"%ff%80"},
      {std::u16string(1, u'\0'), u"%00"},
      {u"\u0100", u"%c4%80"},  // beyond Latin-1: the character's UTF-8 bytes
      {u"\u20ac", u"%e2%82%ac"},
      {u"\U0001F600", u"%f0%9f%98%80"},  // a surrogate pair is one character
      {std::u16string{0xD800}, u"%ef%bf%bd"},
      {std::u16string{0xDE00, u'a'}, u"%ef%bf%bda"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, u"%ef%bf%bd%f0%9f%98%80"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded);
  // Each space becomes the three characters %20, so 1,048,576 units give 3,145,728.
  EXPECT_EQ(UrlEncode(std::u16string(1u << 20, u' ')).size(), 3u << 20);
}

// The index counts UTF-16 units, with -1 for not found. An empty part is found at 0, even in an
// empty text.
TEST(NoCaseTest, FindsIgnoringCase) {
  struct {
    std::u16string text, part;
    long index;
  } const cases[] = {
      {u"Hello World", u"WORLD", 6},
      {u"Hello World", u"o", 4},
      {u"abc", u"", 0},
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"abc", u"abcd", -1},
      {u"\u00c9COLE", u"\u00e9cole", 0},  // the system's lower-casing reaches beyond ASCII
      {u"x\u03a3Y", u"\u03c3y", 1},
      {std::u16string(u"a\0B", 3), std::u16string(u"\0b", 2), 1},
      {kMegabyte + u"Needle", u"nEEDLE", static_cast<long>(kMegabyte.size())},
  };
  for (const auto& c : cases) EXPECT_EQ(FindNoCase(c.text, c.part), c.index);
}

// Each affix is tried at both ends. One longer than the text must fail without reading outside it,
// as .wsp does against "a".
TEST(NoCaseTest, TestsPrefixesAndSuffixes) {
  struct {
    std::u16string text, affix;
    bool starts, ends;
  } const cases[] = {
      {u"x.wsp.wsp", u".wsp", false, true},
      {u".WSPBOX", u".wspbox", true, true},
      {u"a", u".wsp", false, false},
      {u"WISPLETS://host/a.wsp", u"wisplets://", true, false},
      {u"abc", u"", true, true},
      {u"", u"", true, true},
      {u"", u"a", false, false},
      {u"\u00c9t\u00c9", u"\u00e9", true, true},
      {std::u16string(u"\0a\0", 3), std::u16string(u"\0", 1), true, true},
      {kMegabyte, u"A", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartsWithNoCase(c.text, c.affix), c.starts);
    EXPECT_EQ(EndsWithNoCase(c.text, c.affix), c.ends);
  }
}

// "@" and "`" are 32 apart, just like "A" and "a", so a fold that merely flips that bit would
// wrongly take them as equal.
TEST(NoCaseTest, AsciiEqualityFoldsOnlyAToZ) {
  struct {
    std::u16string a, b;
    bool equal;
  } const cases[] = {
      {u"yes", u"YES", true},
      {u"Yes", u"yes", true},
      {u"", u"", true},
      {u"yes", u"yes ", false},
      {u"\u00c9", u"\u00e9", false},  // an accented capital is another letter here
      {u"@[`{", u"`{@[", false},      // the neighbours of the letters do not fold
      {u"@", u"`", false},
      {u"[", u"{", false},
      {std::u16string(u"a\0", 2), u"a", false},
      {std::u16string(u"A\0B", 3), std::u16string(u"a\0b", 3), true},
      {u".JPG", u".jpg", true},
      {kMegabyte, std::u16string(kMegabyte.size(), u'A'), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsNoCaseAscii(c.a, c.b), c.equal);
    // The swapped order catches a comparison that folds only one of its arguments.
    EXPECT_EQ(EqualsNoCaseAscii(c.b, c.a), c.equal);
  }
}

// Both slashes separate on each platform, and the last one of either kind decides. A path that
// ends in a separator has an empty name.
TEST(FileNameOfPathTest, TakesTheTextAfterTheLastSeparator) {
  struct {
    std::u16string path, name;
  } const cases[] = {
      {u"c:\\dir/sub\\file.txt", u"file.txt"},
      {u"file.txt", u"file.txt"},
      {u"/home/u/a b.png", u"a b.png"},
      {u"c:\\dir\\", u""},
      {u"dir/", u""},
      {u"", u""},
      {u"a\\b/c", u"c"},
      {u"a/b\\c", u"c"},
      {u"/\u00e9t\u00e9.jpg", u"\u00e9t\u00e9.jpg"},
      {std::u16string(u"d/f\0x", 5), std::u16string(u"f\0x", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOfPath(c.path), c.name);
}

// A MIME database with a fixed table that records what it was asked.
class CFakeMimeDatabase : public IMimeDatabase {
 public:
  // The extension is recorded as it came, before the lookup folds its case, so a test can see that
  // .JPG was passed on unchanged.
  std::u16string ContentTypeForExtension(const std::u16string& extension) override {
    asked.push_back(extension);
    for (const auto& [known, type] : types) {
      if (EqualsNoCaseAscii(known, extension)) return type;
    }
    return std::u16string();
  }

  std::vector<std::pair<std::u16string, std::u16string>> types = {
      {u".jpg", u"image/jpeg"}, {u".txt", u"text/plain"}, {u".gz", u"application/gzip"}};
  std::vector<std::u16string> asked;
};

TEST(MimeTypeForFileTest, AsksForTheLastExtensionWithItsDot) {
  CFakeMimeDatabase mime;
  Services services;
  services.mime = &mime;
  // The fake is declared before this scope, so it is destroyed after it and outlives its use as a
  // service.
  CScopedServices scoped(services);

  struct {
    std::u16string fileName, asked, type;
  } const cases[] = {
      {u"photo.JPG", u".JPG", u"image/jpeg"},
      {u"photo.jpg", u".jpg", u"image/jpeg"},
      {u"archive.tar.gz", u".gz", u"application/gzip"},
      {u"notes.unknown", u".unknown", u""},
      {u"trailing.", u".", u""},
      {u".txt", u".txt", u"text/plain"},
      {u"\u00e9t\u00e9.txt", u".txt", u"text/plain"},
  };
  for (const auto& c : cases) {
    mime.asked.clear();
    EXPECT_EQ(MimeTypeForFile(c.fileName), c.type);
    // Comparing the whole list also shows that the database was asked exactly once.
    EXPECT_EQ(mime.asked, std::vector<std::u16string>{c.asked});
  }

  // Without a dot nothing is asked at all.
  mime.asked.clear();
  EXPECT_EQ(MimeTypeForFile(u"README"), u"");
  EXPECT_EQ(MimeTypeForFile(u""), u"");
  EXPECT_TRUE(mime.asked.empty());
}

TEST(MimeTypeForFileTest, IsEmptyWithoutADatabase) {
  CScopedServices scoped(Services{});
  EXPECT_EQ(MimeTypeForFile(u"photo.jpg"), u"");
}

TEST(ReadFileTextTest, ReadsBytesUpToTheFirstZero) {
  testing::CTempFolder folder;
  struct Case {
    const char* label;
    std::string bytes;
    std::u16string text;
  };
  // Bytes beyond ASCII are read in the narrow code page: UTF-8 on Linux, the ANSI code page on
  // Windows (the texts here are those of code page 1252).
  const bool windows = platform::kPathSeparator == u'\\';
  // Bytes with a zero inside need an explicit length, as a plain literal would end at its first
  // zero. The literal with \x1a is split because a hex escape takes in the hex digits after it,
  // and "e" is one.
  std::vector<Case> cases = {
      {"empty", "", u""},
      {"ascii", "hello", u"hello"},
      {"zero byte", std::string("ab\0cd", 5), u"ab"},
      {"zero first", std::string("\0ab", 3), u""},
      {"line ends kept as they are",
       "a\r\nb\nc\rd\x1a"
       "e",
       u"a\r\nb\nc\rd\x1a"
       u"e"},
      {"UTF-16 is cut at its first zero", std::string("a\0b\0", 4), u"a"},
  };
  // As UTF-8 the three mark bytes decode to U+FEFF, which must stay in the text.
  if (!windows) {
    cases.push_back({"no byte order mark handling", "\xef\xbb\xbfx", u"\ufeffx"});
    cases.push_back({"narrow code page", "caf\xc3\xa9", u"caf\u00e9"});
  } else if (platform::ToNarrow(u"\u00e9") == "\xe9") {
    // Code page 1252 makes one character of each byte, so the mark gives three and c3 a9 gives
    // two. Under another ANSI code page neither case is added.
    cases.push_back({"no byte order mark handling", "\xef\xbb\xbfx", u"\u00ef\u00bb\u00bfx"});
    cases.push_back({"narrow code page", "caf\xc3\xa9", u"caf\u00c3\u00a9"});
  }
  int n = 0;
  for (const auto& c : cases) {
    const std::u16string path = folder.Write("case" + std::to_string(n++), c.bytes);
    EXPECT_EQ(ReadFileText(path), c.text) << c.label;
  }
}

TEST(ReadFileTextTest, ReadsLargeFiles) {
  testing::CTempFolder folder;
  std::string bytes(8u << 20, 'x');
  // A last byte of its own shows that the end of the file arrived, and not just the right length.
  bytes[bytes.size() - 1] = 'y';
  EXPECT_EQ(ReadFileText(folder.Write("big", bytes)),
            std::u16string(bytes.size() - 1, u'x') + u"y");
}

// An unreadable file looks the same as an empty one to the caller. In the path with a NUL, the
// part before it names a file that exists, so cutting the path there would return "text".
TEST(ReadFileTextTest, IsEmptyWhenTheFileCannotBeRead) {
  testing::CTempFolder folder;
  const std::u16string existing = folder.Write("file.txt", "text");
  const std::u16string paths[] = {
      u"",
      folder.u16("missing.txt"),
      folder.u16(),  // a folder
      existing + platform::kPathSeparator + u"below",
      std::u16string(existing).append(1, u'\0').append(u"x"),  // NUL inside the path
      u"http://example.com/a.wsp",
      std::u16string(100000, u'p'),
  };
  for (const std::u16string& path : paths) EXPECT_EQ(ReadFileText(path), u"");
}

// The order of the members matters: tmp_ reads folder_ when it is built, and is destroyed before
// the folder is.
class MakeTempFileNameTest : public ::testing::Test {
 protected:
  testing::CTempFolder folder_;
  testing::CScopedEnv tmp_{"TMP", folder_.str()};

  // For process 12 and main thread 34 this gives "wisplets-12-34-", the part between the folder
  // and the number.
  std::u16string Prefix() const {
    return Widen("wisplets-" + std::to_string(platform::GetProcessId()) + "-" +
                 std::to_string(platform::GetMainThreadId()) + "-");
  }
};

TEST_F(MakeTempFileNameTest, NamesANewFileInTheTemporaryFolder) {
  const std::u16string name = MakeTempFileName();
  const std::u16string start = folder_.u16() + platform::kPathSeparator + Prefix();
  // This has to stop the test on failure, since substr below throws when the name is shorter than
  // the expected start.
  ASSERT_EQ(name.compare(0, start.size(), start), 0) << std::filesystem::path(name).string();
  const std::u16string number = name.substr(start.size());
  ASSERT_FALSE(number.empty());
  EXPECT_TRUE(
      std::all_of(number.begin(), number.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }));
  // Only a name is handed out; the file is not created.
  EXPECT_FALSE(platform::PathExists(name));
  EXPECT_TRUE(
      std::filesystem::equivalent(std::filesystem::path(name).parent_path(), folder_.path()));
}

TEST_F(MakeTempFileNameTest, AddsNoSecondSeparator) {
  // Overrides the fixture's TMP until the test ends, with a folder that already has its separator.
  testing::CScopedEnv slash("TMP", folder_.str() + "/");
  const std::u16string name = MakeTempFileName();
  EXPECT_EQ(name.find(u"//"), std::u16string::npos);
  EXPECT_EQ(name.find(u"\\\\"), std::u16string::npos);
  EXPECT_EQ(name.find(u"/\\"), std::u16string::npos);
  EXPECT_EQ(name.find(u"\\/"), std::u16string::npos);
}

// If the first name ends in 7, the names 8 to 12 get occupied and the next call must give 13.
TEST_F(MakeTempFileNameTest, SkipsNamesThatExist) {
  const std::u16string first = MakeTempFileName();
  const size_t cut = first.rfind(u'-') + 1;
  const std::u16string base = first.substr(0, cut);
  const unsigned long long number = std::stoull(Narrow(first.substr(cut)));
  // Occupy the next five names, one of them with a folder.
  for (unsigned long long k = 1; k <= 5; ++k) {
    const std::u16string path = base + Widen(std::to_string(number + k));
    if (k == 3) {
      // A folder in the way makes a name as unusable as a file does.
      ASSERT_TRUE(platform::CreateFolder(path));
    } else {
      std::ofstream(std::filesystem::path(path)) << "taken";
    }
    ASSERT_TRUE(platform::PathExists(path));
  }
  EXPECT_EQ(MakeTempFileName(), base + Widen(std::to_string(number + 6)));
}

// The files are never created, so the names cannot differ because one was found taken: the number
// itself has to be handed out once only.
TEST_F(MakeTempFileNameTest, NamesDifferAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kNames = 200;
  std::vector<std::vector<std::u16string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread fills only its own list, and the outer vector already has its full size, so no
    // list moves while in use. t is captured by value because the loop goes on changing it.
    threads.emplace_back([&names, t] {
      for (int i = 0; i < kNames; ++i) names[t].push_back(MakeTempFileName());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::u16string> distinct;
  for (const auto& list : names) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kNames));
}

}  // namespace
}  // namespace wisplets
