#include <gtest/gtest.h>

#include <set>
#include <string>

#include "download/DownloadName.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

struct CleanCase {
  const char* suggested;
  const char* expected;
};

TEST(DownloadNameTest, CleanNamesStayInsideTheFolderAndVisible) {
  const CleanCase cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"a/b\\c.txt", "c.txt"},
      {"..", "download"},
      {"", "download"},
      {"/", "download"},
      {"...hidden", "hidden"},
      {" .bashrc ", "bashrc"},
      {"two\nlines\r.txt", "two_lines_.txt"},
      {"tab\there\x7f.txt", "tab_here_.txt"},
      {"name.", "name"},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(CleanDownloadName(Utf8ToUtf16(c.suggested))), c.expected) << c.suggested;
  }
}

TEST(DownloadNameTest, LongNamesAreCutKeepingTheExtensionAndWholeCharacters) {
  // 300 ASCII characters, then 300 three-byte characters, then emoji (surrogate pairs).
  const std::u16string longNames[] = {
      std::u16string(300, u'a') + u".tar",
      std::u16string(300, u'\u00e9') + u".pdf",
      u"x" +
          [] {
            std::u16string s;
            for (int i = 0; i < 150; ++i) s += u"\U0001F600";
            return s;
          }() +
          u".png",
  };
  for (const std::u16string& name : longNames) {
    const std::u16string cut = CleanDownloadName(name);
    const std::string bytes = Utf16ToUtf8(cut);
    EXPECT_LE(bytes.size(), kMaxDownloadNameBytes);
    EXPECT_GT(bytes.size(), kMaxDownloadNameBytes - 8);
    EXPECT_EQ(cut.substr(cut.size() - 4), name.substr(name.size() - 4));
    // No lone surrogate: the text survives a round trip.
    EXPECT_EQ(Utf8ToUtf16(bytes), cut);
  }
  // A long name without an extension is simply cut.
  EXPECT_EQ(CleanDownloadName(std::u16string(300, u'b')), std::u16string(200, u'b'));
}

TEST(DownloadNameTest, NumbersGoBeforeTheExtension) {
  const CleanCase cases[] = {
      {"report.pdf", "report (3).pdf"},
      {"README", "README (3)"},
      {".profile", ".profile (3)"},
      {"notes.of the whole meeting", "notes.of the whole meeting (3)"},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(NumberedDownloadName(Utf8ToUtf16(c.suggested), 3)), c.expected);
  }
  EXPECT_EQ(NumberedDownloadName(u"a.txt", 0), u"a.txt");
}

TEST(DownloadNameTest, UniqueNameSkipsEveryTakenOne) {
  std::set<std::u16string> taken{u"a.txt", u"a (1).txt", u"a (3).txt"};
  const auto isTaken = [&taken](const std::u16string& name) { return taken.count(name) != 0; };
  EXPECT_EQ(UniqueDownloadName(u"a.txt", isTaken), u"a (2).txt");
  EXPECT_EQ(UniqueDownloadName(u"b.txt", isTaken), u"b.txt");
  // A folder where every number is taken gets no name rather than an overwrite.
  EXPECT_EQ(UniqueDownloadName(u"a.txt", [](const std::u16string&) { return true; }), u"");
}

TEST(DownloadNameTest, ProgressTextShowsShareOrSize) {
  struct Case {
    size_t count;
    uint64_t received;
    uint64_t total;
    const char* expected;
  } cases[] = {
      {1, 0, 1000, "Downloading r.zip: 0%"},
      {1, 455, 1000, "Downloading r.zip: 45%"},
      {1, 1500, 1000, "Downloading r.zip: 100%"},
      // 5 GB: no overflow in the share.
      {1, 2684354560ull, 5368709120ull, "Downloading r.zip: 50%"},
      {3, 10, 20, "Downloading 3 files: 50%"},
      {1, 512, 0, "Downloading r.zip: 512 bytes"},
      {1, 1536, 0, "Downloading r.zip: 1.5 KB"},
      {2, 5368709120ull, 0, "Downloading 2 files: 5.0 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(DownloadProgressText(u"r.zip", c.count, c.received, c.total)),
              c.expected);
  }
}

}  // namespace
}  // namespace wisplets
