// The script error log entry: its exact text and how it is appended.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SiteWindowFixture.h"
#include "fakes/PrivateHome.h"
#include "fakes/TempFolder.h"
#include "platform/Files.h"
#include "window/ScriptErrorLog.h"

namespace wisplets {
namespace {

using testing::CPrivateHome;
using testing::CTempFolder;
using testing::SiteWindowTest;

std::tm Wednesday() {
  std::tm time{};
  time.tm_year = 80;
  time.tm_mon = 0;
  time.tm_mday = 2;
  time.tm_hour = 2;
  time.tm_min = 3;
  time.tm_sec = 55;
  time.tm_wday = 3;
  return time;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScriptError SampleError() {
  ScriptError error;
  error.line = 12;
  error.character = 5;
  error.code = -2146823279;
  error.message = u"'x' is undefined";
  error.url = u"http://mail.test/inbox";
  return error;
}

TEST(ScriptErrorLogTest, EntryHasTheFixedLayout) {
  EXPECT_EQ(FormatScriptErrorEntry(SampleError(), Wednesday()),
            "\n----- Wed Jan 02 02:03:55 1980\n\n"
            "line: 12\n"
            "char: 5\n"
            "code: -2146823279\n"
            "msg : 'x' is undefined\n"
            "url : http://mail.test/inbox\n");
}

TEST(ScriptErrorLogTest, TimeTextIsEnglishWhateverItHolds) {
  struct Case {
    int wday, mon, mday, hour, year;
    const char* expected;
  } cases[] = {
      {0, 11, 31, 23, 2026 - 1900, "Sun Dec 31 23:"},
      {6, 5, 9, 0, 99, "Sat Jun 09 00:"},
      {7, 12, 1, 1, 100, "??? ??? 01 01:"},
      {-1, -1, 1, 1, 100, "??? ??? 01 01:"},
  };
  for (const Case& c : cases) {
    std::tm time{};
    time.tm_wday = c.wday;
    time.tm_mon = c.mon;
    time.tm_mday = c.mday;
    time.tm_hour = c.hour;
    time.tm_year = c.year;
    const std::string entry = FormatScriptErrorEntry(ScriptError{}, time);
    EXPECT_EQ(entry.substr(0, 7 + 14), std::string("\n----- ") + c.expected) << entry;
  }
}

TEST(ScriptErrorLogTest, TextsAreWrittenAsUtf8) {
  ScriptError error;
  error.message = u"caf\u00e9 \u4e2d";
  error.url = std::u16string(u"a\0b", 3);
  const std::string entry = FormatScriptErrorEntry(error, Wednesday());
  EXPECT_NE(entry.find("msg : caf\xc3\xa9 \xe4\xb8\xad\n"), std::string::npos);
  EXPECT_NE(entry.find(std::string("url : a\0b\n", 10)), std::string::npos);
}

TEST(ScriptErrorLogTest, EntriesAreAppended) {
  CTempFolder folder;
  ASSERT_TRUE(AppendScriptError(folder.u16(), SampleError(), Wednesday()));
  ASSERT_TRUE(AppendScriptError(folder.u16(), SampleError(), Wednesday()));
  const std::string one = FormatScriptErrorEntry(SampleError(), Wednesday());
  EXPECT_EQ(ReadAll(folder.path() / "js.error.log"), one + one);
}

// A page that fires large errors without end must not fill the disk: long texts are cut, and
// a full log moves aside to one older file.
TEST(ScriptErrorLogTest, TheLogStaysSmall) {
  CTempFolder folder;
  ScriptError huge = SampleError();
  huge.message = std::u16string(3 * kMaxScriptErrorFieldUnits, u'm');
  huge.url = std::u16string(kMaxScriptErrorFieldUnits - 1, u'u') + u"\U0001F600";
  const std::string entry = FormatScriptErrorEntry(huge, Wednesday());
  EXPECT_NE(entry.find("msg : " + std::string(kMaxScriptErrorFieldUnits, 'm') + "\n"),
            std::string::npos);
  // The last character would be cut in half: it goes whole.
  EXPECT_NE(entry.find("url : " + std::string(kMaxScriptErrorFieldUnits - 1, 'u') + "\n"),
            std::string::npos);

  uint64_t written = 0;
  int entries = 0;
  while (written <= kMaxScriptErrorLogBytes) {
    ASSERT_TRUE(AppendScriptError(folder.u16(), huge, Wednesday()));
    written += entry.size();
    ++entries;
  }
  const uint64_t size = std::filesystem::file_size(folder.path() / "js.error.log");
  const uint64_t older = std::filesystem::file_size(folder.path() / "js.error.log.1");
  EXPECT_LE(size, kMaxScriptErrorLogBytes);
  EXPECT_LE(older, kMaxScriptErrorLogBytes);
  EXPECT_EQ(size + older, written) << "no entry lost in the move, " << entries << " entries";
  EXPECT_EQ(ReadAll(folder.path() / "js.error.log"), entry) << "the new log starts empty";
}

#ifndef _WIN32
// Only a regular file is the log: a FIFO at its name must neither block the window nor take
// the entry, and a symbolic link is not followed.
TEST(ScriptErrorLogTest, OnlyARegularFileIsWritten) {
  CTempFolder folder;
  ASSERT_EQ(mkfifo((folder.str() + "/js.error.log").c_str(), 0600), 0);
  EXPECT_FALSE(AppendScriptError(folder.u16(), SampleError(), Wednesday()));
  CTempFolder other;
  std::filesystem::remove(folder.path() / "js.error.log");
  std::filesystem::create_symlink(other.path() / "target", folder.path() / "js.error.log");
  EXPECT_FALSE(AppendScriptError(folder.u16(), SampleError(), Wednesday()));
  EXPECT_FALSE(std::filesystem::exists(other.path() / "target"));
}
#endif

TEST(ScriptErrorLogTest, NoFolderOrAnUnwritableLogWritesNothing) {
  EXPECT_FALSE(AppendScriptError(u"", SampleError(), Wednesday()));
  CTempFolder folder;
  std::filesystem::create_directories(folder.path() / "js.error.log");  // a folder in its way
  EXPECT_FALSE(AppendScriptError(folder.u16(), SampleError(), Wednesday()));
  EXPECT_FALSE(AppendScriptError(folder.u16("missing/deeper"), SampleError(), Wednesday()));
}

TEST_F(SiteWindowTest, ScriptErrorGoesToTheLogInTheApplicationDataFolder) {
  // The application data folder is below the private home's, on every platform.
  const CPrivateHome home;
  CMainDlg& dlg = Start(u"http://mail.test/");
  dlg.OnScriptError(SampleError());
  const std::string log = ReadAll(std::filesystem::u8path(home.roamingData()) / "Veltrix" /
                                  "Wisplets" / "js.error.log");
  const std::string entry = FormatScriptErrorEntry(SampleError(), Wednesday());
  // The time differs; everything after the dash line is fixed.
  ASSERT_EQ(log.size(), entry.size());
  EXPECT_EQ(log.substr(0, 7), "\n----- ");
  EXPECT_EQ(log.substr(31), entry.substr(31));
}

}  // namespace
}  // namespace wisplets
