// The file and folder back end on real files in a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Win32TestSupport.h"
#include "fakes/PrivateHome.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/System.h"

namespace wisplets {
namespace {

using platform::CFileWriter;
using testing::CScopedCurrentFolder;
using testing::CScopedEnv;
using testing::CTempFolder;
using testing::DecimalText;

// Copies every character of the string, zeros included, and adds no terminator, so BytesOf("old")
// has three elements and can be compared directly with the content of a file.
std::vector<uint8_t> BytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A failed read marks the test as failed but does not stop it. The caller's comparison then runs
// on whatever the vector holds.
std::vector<uint8_t> ReadAll(const std::u16string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::ReadFileBytes(path, bytes));
  return bytes;
}

TEST(Win32FilesTest, JoinPathPutsOneSeparatorBetween) {
  struct Case {
    std::u16string folder, name, joined;
  };
  // A separator on either side is enough, and one on both sides is folded: "C:\a\" with "\b" gives
  // "C:\a\b". A forward slash at the end of the folder counts as a separator and is kept as it
  // stands. An empty folder adds nothing, so the name stays relative.
  const Case cases[] = {
      {u"C:\\a", u"b.txt", u"C:\\a\\b.txt"},
      {u"C:\\a\\", u"b.txt", u"C:\\a\\b.txt"},
      {u"C:\\a/", u"b", u"C:\\a/b"},
      {u"C:\\a", u"\\b", u"C:\\a\\b"},
      {u"C:\\a\\", u"\\b", u"C:\\a\\b"},
      {u"", u"b", u"b"},
      {u"C:\\", u"b", u"C:\\b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::JoinPath(c.folder, c.name), c.joined)
        << std::string(c.folder.begin(), c.folder.end());
  }
  EXPECT_EQ(platform::kPathSeparator, u'\\');
}

TEST(Win32FilesTest, CreateNewRefusesAnExistingFileAndLeavesItAlone) {
  CTempFolder folder;
  const std::u16string path = folder.Write("planted.bin", "old");
  CFileWriter writer;
  EXPECT_FALSE(writer.Open(path, CFileWriter::Mode::CreateNew));
  EXPECT_FALSE(writer.IsOpen());
  // The temporary vector lives until the end of the full expression, so its data pointer is valid
  // for the whole call.
  EXPECT_FALSE(writer.Write(BytesOf("x").data(), 1)) << "writing needs an open file";
  EXPECT_EQ(ReadAll(path), BytesOf("old"));
}

TEST(Win32FilesTest, WriterCreatesReplacesAndWritesAllBytes) {
  CTempFolder folder;
  const std::u16string path = folder.u16("out.bin");
  std::string content(200 * 1024, '\0');  // larger than one read chunk, zero bytes included
  // 7 is odd, so the pattern passes through all 256 byte values before it repeats; i = 37 gives
  // 259, stored as 3. Line ends and other control bytes are among them, so any text translation on
  // the way to the disk would show in the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  {
    CFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CFileWriter::Mode::CreateNew));
    // The refused second Open must not disturb the first one: the writes that follow still have to
    // reach the same file.
    EXPECT_FALSE(writer.Open(path, CFileWriter::Mode::Replace)) << "already open";
    const std::vector<uint8_t> bytes = BytesOf(content);
    EXPECT_TRUE(writer.Write(bytes.data(), bytes.size()));
    // Writing nothing succeeds even with a null pointer, and the comparison after the block shows
    // that it adds no bytes.
    EXPECT_TRUE(writer.Write(nullptr, 0));
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(writer.IsOpen());
  }
  EXPECT_EQ(ReadAll(path), BytesOf(content));

  CFileWriter replacer;
  // Replace drops the old content as a whole. The file shrinks from 204800 bytes to 3 instead of
  // having its first 3 bytes overwritten.
  ASSERT_TRUE(replacer.Open(path, CFileWriter::Mode::Replace));
  EXPECT_TRUE(replacer.Write(BytesOf("new").data(), 3));
  EXPECT_TRUE(replacer.Close());
  EXPECT_EQ(ReadAll(path), BytesOf("new"));
}

TEST(Win32FilesTest, WriterIsClosedWhenItGoes) {
  CTempFolder folder;
  const std::u16string path = folder.u16("scoped.bin");
  {
    // Close is not called in this block, so the writer's destructor has to release the handle
    // before the file is deleted.
    CFileWriter writer;
    ASSERT_TRUE(writer.Open(path, CFileWriter::Mode::CreateNew));
    ASSERT_TRUE(writer.Write(BytesOf("abc").data(), 3));
  }
  EXPECT_TRUE(platform::DeleteFilePath(path)) << "no handle keeps the file busy";
}

TEST(Win32FilesTest, ReadingFailsForWhatIsNoReadableFile) {
  CTempFolder folder;
  // Filled beforehand so that the check after the four failing reads can tell whether one of them
  // cleared or changed the caller's vector.
  std::vector<uint8_t> bytes = BytesOf("kept");
  EXPECT_FALSE(platform::ReadFileBytes(folder.u16("missing"), bytes));
  EXPECT_FALSE(platform::ReadFileBytes(folder.u16(), bytes)) << "a folder";
  EXPECT_FALSE(platform::ReadFileBytes(u"", bytes));
  const std::u16string file = folder.Write("f.txt", "abc");
  // The explicit length keeps the NUL in the string. Read as a terminated string, this path would
  // end at "f.txt", which exists, and the call would wrongly succeed.
  EXPECT_FALSE(platform::ReadFileBytes(file + std::u16string(u"\0x", 2), bytes))
      << "a NUL inside the path must not name the file before it";
  EXPECT_EQ(bytes, BytesOf("kept"));

  const std::u16string empty = folder.Write("empty.txt", "");
  // An empty file is a success with no bytes, unlike the failures above: the old content "kept"
  // has to be gone.
  ASSERT_TRUE(platform::ReadFileBytes(empty, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(Win32FilesTest, FoldersAreCreatedWithTheirParents) {
  CTempFolder folder;
  const std::u16string deep = folder.u16("a") + u"\\b/c\\";
  // CreateFolder makes the last level only, so it fails here because "x" does not exist.
  // CreateFolders makes the levels in between as well.
  EXPECT_FALSE(platform::CreateFolder(folder.u16("x") + u"\\y")) << "parent missing";
  ASSERT_TRUE(platform::CreateFolders(deep));
  EXPECT_TRUE(platform::IsDirectory(folder.u16("a") + u"\\b\\c"));
  EXPECT_TRUE(platform::CreateFolders(deep)) << "existing folders are fine";
  EXPECT_TRUE(platform::CreateFolder(folder.u16("a"))) << "an existing folder is fine";

  const std::u16string file = folder.Write("file", "x");
  // An existing folder counts as success, but a file of that name does not, and it also blocks any
  // folder below it.
  EXPECT_FALSE(platform::CreateFolder(file));
  EXPECT_FALSE(platform::CreateFolders(file + u"\\below"));
  EXPECT_TRUE(platform::PathExists(file));
  EXPECT_FALSE(platform::IsDirectory(file));
  EXPECT_FALSE(platform::PathExists(file + std::u16string(u"\0", 1)));
  EXPECT_FALSE(platform::CreateFolders(u""));
}

TEST(Win32FilesTest, CopyReplacesAndDeleteRemoves) {
  CTempFolder folder;
  const std::u16string from = folder.Write("from", "new text");
  const std::u16string to = folder.Write("to", "old");
  ASSERT_TRUE(platform::CopyFilePath(from, to));
  EXPECT_EQ(ReadAll(to), BytesOf("new text"));
  // Counts everything in the folder: just "from" and "to" may be there after the copy.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u) << "no temporary copy is left beside the target";
  // A copy without a source has to leave the target in place, since the delete that follows
  // expects to find it.
  EXPECT_FALSE(platform::CopyFilePath(folder.u16("missing"), to));

  EXPECT_TRUE(platform::DeleteFilePath(to));
  EXPECT_FALSE(platform::PathExists(to));
  EXPECT_FALSE(platform::DeleteFilePath(to));
}

TEST(Win32FilesTest, AbsolutePathsResolveAgainstTheCurrentFolder) {
  CTempFolder folder;
  // Declared after the temporary folder and therefore destroyed before it. Windows does not remove
  // a folder while it is the current one of a process.
  CScopedCurrentFolder current(folder.u16());
  const std::u16string base = testing::CurrentFolderPath();
  EXPECT_EQ(platform::MakeAbsolutePath(u"sub\\x.exe"), base + u"\\sub\\x.exe");
  // The dot parts are resolved in the text alone; the test creates none of these folders.
  EXPECT_EQ(platform::MakeAbsolutePath(u"C:\\a\\..\\b\\.\\c"), u"C:\\b\\c");
  EXPECT_EQ(platform::MakeAbsolutePath(u""), u"");
  EXPECT_EQ(platform::MakeAbsolutePath(std::u16string(u"a\0b", 3)), u"");
}

// The root of the drive of the current folder ("Z:\" when Wine runs the tests from a Unix
// folder).
std::u16string CurrentDriveRoot() {
  const std::u16string current = testing::CurrentFolderPath();
  // Takes the letter, the colon and the backslash, as in "C:\" from "C:\work\x". This holds only
  // for a path that starts with a drive, which the caller asserts before relying on it.
  return current.substr(0, 3);
}

TEST(Win32FoldersTest, TempFolderIsTmpWhenItNamesAFolder) {
  CTempFolder folder;
  CScopedEnv tmp("TMP", folder.str());
  EXPECT_EQ(platform::GetTempFolder(), folder.u16());
}

TEST(Win32FoldersTest, TempFolderFallsBackToTheRootOfTheCurrentDrive) {
  CTempFolder folder;
  CScopedCurrentFolder current(folder.u16());
  const std::u16string root = CurrentDriveRoot();
  ASSERT_EQ(root.substr(1), u":\\");
  {
    // Each block sets TMP for its own length only. A missing folder, a file and an unset variable
    // all lead to the same root.
    CScopedEnv tmp("TMP", folder.str("missing"));
    EXPECT_EQ(platform::GetTempFolder(), root);
  }
  {
    CScopedEnv tmp("TMP", Utf16ToUtf8(folder.Write("a-file", "x")));
    EXPECT_EQ(platform::GetTempFolder(), root) << "TMP names a file, not a folder";
  }
  {
    CScopedEnv tmp("TMP", std::nullopt);
    EXPECT_EQ(platform::GetTempFolder(), root);
  }
}

TEST(Win32FoldersTest, TempFileNamesCarryProcessAndMainThreadAndNameNoFile) {
  CTempFolder folder;
  // TMP ends in a separator here while the expected prefix has just one after the folder, so a
  // doubled separator would fail the comparison.
  CScopedEnv tmp("TMP", folder.str() + "\\");
  const std::u16string prefix = folder.u16() + u"\\wisplets-" + DecimalText(GetCurrentProcessId()) +
                                u"-" + DecimalText(GetCurrentThreadId()) + u"-";
  const std::u16string first = MakeTempFileName();
  ASSERT_EQ(first.substr(0, prefix.size()), prefix) << "one separator, then the ids";
  const std::u16string number = first.substr(prefix.size());
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(number.find_first_not_of(u"0123456789"), std::u16string::npos);
  EXPECT_FALSE(platform::PathExists(first)) << "the file is not created";

  // Files planted at the next names are skipped over, one counter step per try.
  const unsigned long n = std::stoul(std::string(number.begin(), number.end()));
  // If the first name ended in 7, files are planted at 8, 9 and 10, and the next call has to
  // return 11.
  for (unsigned long next = n + 1; next <= n + 3; ++next) {
    const std::u16string planted = prefix + DecimalText(next);
    // Write takes a name relative to the folder, so the folder and the separator after it are cut
    // off. What remains is ASCII and can be narrowed character by character.
    folder.Write(std::string(planted.begin() + folder.u16().size() + 1, planted.end()), "x");
    ASSERT_TRUE(platform::PathExists(planted));
  }
  EXPECT_EQ(MakeTempFileName(), prefix + DecimalText(n + 4));
}

// APPDATA, which Windows sets to the roaming folder for every process, moves the folder when it
// is an absolute path, as XDG_DATA_HOME does on Linux: so a test gives the program a private
// application data folder. Anything else there leaves the shell's own folder.
TEST(Win32FoldersTest, RoamingDataFolderFollowsAnAbsoluteAppData) {
  // Removed before the shell's folder is asked for, so that shellFolder holds the fallback and not
  // a path taken from the environment.
  CScopedEnv none("APPDATA", std::nullopt);
  const std::u16string shellFolder = platform::GetRoamingDataFolder();
  ASSERT_FALSE(shellFolder.empty());
  CTempFolder folder;
  const std::string file = Utf16ToUtf8(folder.Write("a-file", "x"));
  struct Case {
    const char* what;
    std::optional<std::string> appData;
    std::u16string expected;
  };
  // A path that is not absolute falls back to the shell's folder, but an absolute one that cannot
  // be created gives an empty result with no fallback. Unset and empty are separate cases with the
  // same outcome.
  const Case cases[] = {
      {"a folder", folder.str(), folder.u16()},
      {"a missing folder, which is made", folder.str("made\\below"), folder.u16("made\\below")},
      {"relative", "relative\\data", shellFolder},
      {"no drive", "\\rooted\\data", shellFolder},
      {"empty", std::string(), shellFolder},
      {"unset", std::nullopt, shellFolder},
      {"a file in the way", file + "\\below", u""},
  };
  for (const Case& c : cases) {
    CScopedEnv appData("APPDATA", c.appData);
    EXPECT_EQ(platform::GetRoamingDataFolder(), c.expected) << c.what;
    if (!c.expected.empty()) {
      EXPECT_TRUE(platform::IsDirectory(c.expected)) << c.what;
    }
  }
  // Had the relative value been used, its first level would now exist below the current folder.
  EXPECT_FALSE(platform::PathExists(platform::MakeAbsolutePath(u"relative"))) << "nothing made";
}

// The private home of the test support moves the application data folder under Wine too.
TEST(Win32FoldersTest, APrivateHomeHoldsTheApplicationDataFolder) {
  testing::CPrivateHome home;
  EXPECT_EQ(Utf16ToUtf8(platform::GetRoamingDataFolder()), home.appData());
  EXPECT_EQ(platform::GetEnv(u"WISPLETS_SERVICE_HOST"), u"") << "the service host is cleared";
}

TEST(Win32FoldersTest, ShellFoldersExist) {
  const std::u16string roaming = platform::GetRoamingDataFolder();
  ASSERT_FALSE(roaming.empty());
  EXPECT_TRUE(platform::IsDirectory(roaming));
  const std::u16string desktop = platform::GetDesktopFolder();
  EXPECT_FALSE(desktop.empty());
  EXPECT_EQ(platform::ShortcutFileSuffix(), u".lnk");
}

}  // namespace
}  // namespace wisplets
