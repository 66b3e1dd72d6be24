// Whole-file writes on Linux (platform::WriteWholeFile): the rights asked for whatever the
// umask, whatever stood at the name replaced and never opened or followed, and a failure that
// leaves everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

namespace fs = std::filesystem;
using testing::CTempFolder;

std::string ReadAll(const std::string& path) {
  // Binary mode returns the bytes unchanged. A file that cannot be opened also gives "", so an
  // empty result alone does not show that the file exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t ModeOf(const std::string& path) {
  // lstat looks at the entry itself, so a link would report its own mode and not its target's. The
  // mask 07777 drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky.
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A folder is listed in no fixed order, so the names are sorted before being compared. Hidden
  // names are listed too, which is how a forgotten temporary file would show up.
  std::sort(names.begin(), names.end());
  return names;
}

class WholeFileLinuxTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return root_.str(name); }
  bool Write(const std::string& name, const std::string& bytes, FileAccess access,
             std::u16string* reason = nullptr) {
    return WriteWholeFile(FromNarrow(Path(name)), bytes, access, reason);
  }

  CTempFolder root_;
};

TEST_F(WholeFileLinuxTest, NewFilesGetTheRightsAskedForWhateverTheUmask) {
  struct Case {
    FileAccess access;
    mode_t mode;
  };
  const std::vector<Case> cases = {
      {FileAccess::OwnerOnly, 0600},
      {FileAccess::Readable, 0644},
      {FileAccess::Runnable, 0755},
      {FileAccess::AsReplaced, 0644},  // nothing to take them from
  };
  // Mask 077 would cut a file created with 0644 down to 0600, and mask 0 would leave surplus bits
  // in place. Only rights set independently of the mask pass all three rounds.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    // The umask belongs to the whole process. The checks in the loop are EXPECTs, which do not
    // leave the test, so the old mask is put back even after a failed case.
    const mode_t saved = umask(mask);
    for (const Case& c : cases) {
      const std::string name = "new-" + std::to_string(mask) + "-" + std::to_string(c.mode);
      SCOPED_TRACE(name);
      EXPECT_TRUE(Write(name, "text\n", c.access));
      EXPECT_EQ(ReadAll(Path(name)), "text\n");
      EXPECT_EQ(ModeOf(Path(name)), c.mode);
    }
    umask(saved);
  }
}

TEST_F(WholeFileLinuxTest, AReplacedFileIsWholeAndKeepsItsRightsOnlyWhenAsked) {
  const std::string big(3u << 20, 'b');
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next step. It is longer than "new" so that overwriting without truncating would leave a
  // visible tail.
  std::ofstream(Path("kept")) << "a much longer old text than the new one";
  ASSERT_EQ(chmod(Path("kept").c_str(), 0640), 0);
  ASSERT_TRUE(Write("kept", "new", FileAccess::AsReplaced));
  EXPECT_EQ(ReadAll(Path("kept")), "new");
  // 0640 is none of the modes that the fixed choices give (0600, 0644, 0755), so it can only have
  // come from the replaced file.
  EXPECT_EQ(ModeOf(Path("kept")), 0640u);

  std::ofstream(Path("changed")) << "old";
  ASSERT_EQ(chmod(Path("changed").c_str(), 0600), 0);
  // The content is 3 MiB (3 << 20 = 3145728 bytes), so a write that stopped part way would show.
  // The old mode 0600 must give way to the 0755 asked for.
  ASSERT_TRUE(Write("changed", big, FileAccess::Runnable));
  EXPECT_EQ(ReadAll(Path("changed")), big);
  EXPECT_EQ(ModeOf(Path("changed")), 0755u);

  // Empty content is a valid write. Since ReadAll also gives "" for a missing file, it is the list
  // of names below that proves the file is there.
  ASSERT_TRUE(Write("changed", "", FileAccess::Readable));
  EXPECT_EQ(ReadAll(Path("changed")), "");
  // No temporary file is left beside them.
  EXPECT_EQ(NamesIn(root_.str()), (std::vector<std::string>{"changed", "kept"}));
}

TEST_F(WholeFileLinuxTest, WhateverStandsAtTheNameIsReplacedNeverOpened) {
  // A link's target and a FIFO's reader would see the write if the name were opened; opening
  // the FIFO for writing would block until a reader came.
  std::ofstream(Path("precious")) << "precious";
  ASSERT_EQ(symlink(Path("precious").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const std::string name : {"link", "dangling", "fifo"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Write(name, "new " + name, FileAccess::Readable));
    // symlink_status does not follow links, so a link left in place would be reported as a link,
    // even one that leads to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(name))));
    EXPECT_EQ(ReadAll(Path(name)), "new " + name);
  }
  EXPECT_EQ(ReadAll(Path("precious")), "precious");
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

TEST_F(WholeFileLinuxTest, FailuresLeaveEverythingAsItWasAndSayWhy) {
  fs::create_directories(Path("folder/inside"));
  std::ofstream(Path("plain")) << "x";
  struct Case {
    const char* label;
    std::u16string path;
  };
  // These are whole paths, handed over without the Write helper. The last one is "a", a NUL and
  // "b": a system call reading it as a C string would stop at the NUL and create "a", which the
  // list of names would reveal.
  const std::vector<Case> cases = {
      {"a folder at the name", FromNarrow(Path("folder"))},
      {"missing folder", FromNarrow(Path("missing/file"))},
      {"a file on the way", FromNarrow(Path("plain/file"))},
      {"empty path", u""},
      {"NUL inside", FromNarrow(Path("a")) + std::u16string(1, u'\0') + u"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string reason;
    EXPECT_FALSE(WriteWholeFile(c.path, "text", FileAccess::Readable, &reason));
    EXPECT_FALSE(reason.empty());
    // The reason pointer is optional. The second attempt at the same path must fail like the
    // first, so the first may not leave anything behind that lets it succeed.
    EXPECT_FALSE(WriteWholeFile(c.path, "text", FileAccess::Readable)) << "no reason asked for";
    EXPECT_EQ(NamesIn(root_.str()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(NamesIn(Path("folder")), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadAll(Path("plain")), "x");
  }
}

TEST_F(WholeFileLinuxTest, AFolderThatTakesNoNewFilesFailsCleanly) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::create_directories(Path("locked"));
  std::ofstream(Path("locked/file")) << "old";
  // With 0500 the user can list and enter the folder but not create or rename entries. The file
  // inside keeps its own rights, so a write in place would succeed; the failure shows that a new
  // entry is needed.
  ASSERT_EQ(chmod(Path("locked").c_str(), 0500), 0);
  std::u16string reason;
  EXPECT_FALSE(Write("locked/file", "new", FileAccess::Readable, &reason));
  // This is the system's English message for EACCES.
  EXPECT_EQ(ToNarrow(reason), "Permission denied");
  EXPECT_EQ(ReadAll(Path("locked/file")), "old");
  // Without the write right this user could not delete the file inside, so the folder gets it back
  // before the fixture goes away.
  chmod(Path("locked").c_str(), 0700);
}

TEST_F(WholeFileLinuxTest, ANameAsLongAsAFileNameCanBeStillWorks) {
  // The temporary name beside it must not be longer than the folder can hold.
  const std::string name(255, 'n');
  // 255 bytes is the usual limit for one name on Linux. A temporary name made by adding even one
  // character to it would be refused with ENAMETOOLONG.
  ASSERT_TRUE(Write(name, "long", FileAccess::Readable));
  EXPECT_EQ(ReadAll(Path(name)), "long");
  EXPECT_EQ(NamesIn(root_.str()), std::vector<std::string>{name});
}

}  // namespace
}  // namespace wisplets::platform
