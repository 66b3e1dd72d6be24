// Whole-file writes on Windows (platform::WriteWholeFile): written beside the target and moved
// over it, so the target is the old file or the whole new one, and a failure leaves it and no
// temporary file behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"
#include "platform/Files.h"

namespace wisplets {
namespace {

using platform::FileAccess;
using testing::CTempFolder;

std::string ReadText(const std::u16string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::ReadFileBytes(path, bytes));
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WholeFileWin32Test, WritesANewFileAndReplacesAnOldOneWhole) {
  CTempFolder folder;
  const std::u16string path = folder.u16("entry.txt");
  ASSERT_TRUE(platform::WriteWholeFile(path, "first text, the longer one", FileAccess::Readable));
  EXPECT_EQ(ReadText(path), "first text, the longer one");
  ASSERT_TRUE(platform::WriteWholeFile(path, std::string("a\0b", 3), FileAccess::AsReplaced));
  EXPECT_EQ(ReadText(path), std::string("a\0b", 3));
  ASSERT_TRUE(platform::WriteWholeFile(path, "", FileAccess::OwnerOnly));
  EXPECT_EQ(ReadText(path), "");
  // The temporary files are gone, and the file carries no attribute of theirs.
  EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{"entry.txt"});
  const DWORD attributes = GetFileAttributesW(std::wstring(path.begin(), path.end()).c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u);
}

TEST(WholeFileWin32Test, FailuresLeaveEverythingAsItWasAndSayWhy) {
  CTempFolder folder;
  std::filesystem::create_directories(folder.path() / "folder" / "inside");
  folder.Write("plain", "x");
  struct Case {
    const char* label;
    std::u16string path;
  };
  const std::vector<Case> cases = {
      {"a folder at the name", folder.u16("folder")},
      {"missing folder", folder.u16("missing\\file")},
      {"empty path", u""},
      {"NUL inside", folder.u16("a") + std::u16string(1, u'\0') + u"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string reason;
    EXPECT_FALSE(platform::WriteWholeFile(c.path, "text", FileAccess::Readable, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(NamesIn(folder.path() / "folder"), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadText(folder.u16("plain")), "x");
  }
}

}  // namespace
}  // namespace wisplets
