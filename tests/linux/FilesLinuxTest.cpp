// The Linux back end's file services (writing, reading, copying, folders, path texts) against
// real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

namespace fs = std::filesystem;
using testing::CTempFolder;

// The tests keep paths as UTF-8 for the POSIX and std::filesystem calls, and convert them only
// where a platform function is called.
std::u16string U16(const std::string& utf8) {
  return FromNarrow(utf8);
}
std::string U8(const std::u16string& text) {
  return ToNarrow(text);
}

// A file that cannot be opened also gives an empty text, so an empty result does not prove that
// the file exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat does not follow links, so a symlink would report its own mode. If the call fails, the test
// fails and the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class FilesLinuxTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, so short names such as "file" can recur and whole listings can
  // be compared.
  CTempFolder root_;
  std::string Path(const std::string& name) const { return root_.str() + "/" + name; }
};

TEST_F(FilesLinuxTest, WriterCreatesNewFilesForTheUserOnly) {
  // With no mask, the file shows exactly the rights the writer asked for. A mask of 077 would turn
  // even 0666 into 0600 and hide a mistake.
  const mode_t savedMask = umask(0);
  CFileWriter writer;
  const bool opened = writer.Open(U16(Path("new.bin")), CFileWriter::Mode::CreateNew);
  // The mask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(savedMask);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(writer.IsOpen());
  const uint8_t bytes[] = {'a', 0, 'b'};
  EXPECT_TRUE(writer.Write(bytes, sizeof bytes));
  EXPECT_TRUE(writer.Write(nullptr, 0));
  // A null buffer is accepted only with a length of 0. The refused write does not spoil the
  // writer: Close still succeeds and the file holds just the three bytes.
  EXPECT_FALSE(writer.Write(nullptr, 1));
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(writer.Write(bytes, 1));
  EXPECT_EQ(ReadAll(Path("new.bin")), std::string("a\0b", 3));
  EXPECT_EQ(ModeOf(Path("new.bin")), 0600u);
}

TEST_F(FilesLinuxTest, CreateNewRefusesAnExistingFile) {
  std::ofstream(Path("taken")) << "old";
  CFileWriter writer;
  EXPECT_FALSE(writer.Open(U16(Path("taken")), CFileWriter::Mode::CreateNew));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(ReadAll(Path("taken")), "old");
}

TEST_F(FilesLinuxTest, WriterNeverWritesThroughASymlink) {
  std::ofstream(Path("target")) << "precious";
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  // Both modes must refuse a link, whether or not its target exists. Following the dangling one
  // would create "nowhere".
  for (const auto mode : {CFileWriter::Mode::CreateNew, CFileWriter::Mode::Replace}) {
    CFileWriter writer;
    EXPECT_FALSE(writer.Open(U16(Path("link")), mode));
    EXPECT_FALSE(writer.Open(U16(Path("dangling")), mode));
  }
  EXPECT_EQ(ReadAll(Path("target")), "precious");
  EXPECT_FALSE(fs::exists(Path("nowhere")));
}

TEST_F(FilesLinuxTest, ReplaceTruncatesAnExistingFile) {
  std::ofstream(Path("file")) << "a long old text";
  CFileWriter writer;
  ASSERT_TRUE(writer.Open(U16(Path("file")), CFileWriter::Mode::Replace));
  const uint8_t bytes[] = {'n', 'e', 'w'};
  EXPECT_TRUE(writer.Write(bytes, 3));
  EXPECT_TRUE(writer.Close());
  // The new text is shorter than the old one on purpose: without truncation the file would read
  // "newong old text".
  EXPECT_EQ(ReadAll(Path("file")), "new");

  const mode_t savedMask = umask(0);
  // A closed writer can be opened again, and Replace creates a missing file with the same rights
  // as CreateNew.
  EXPECT_TRUE(writer.Open(U16(Path("fresh")), CFileWriter::Mode::Replace));
  umask(savedMask);
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(ModeOf(Path("fresh")), 0600u);
}

TEST_F(FilesLinuxTest, WriterRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directories(Path("dir"));
  // Opening a FIFO for writing normally blocks until a reader comes, so a plain open would hang
  // the test here. /dev/null would open and take the bytes, yet it is no regular file.
  const std::string paths[] = {Path("fifo"), Path("dir"), "/dev/null", Path("missing/x"), ""};
  for (const std::string& path : paths) {
    CFileWriter writer;
    EXPECT_FALSE(writer.Open(U16(path), CFileWriter::Mode::Replace)) << path;
  }
  CFileWriter writer;
  // A path cut at its NUL would create "a", which is why the test looks for that name afterwards.
  EXPECT_FALSE(
      writer.Open(U16(Path("a")) + std::u16string(1, u'\0') + u"b", CFileWriter::Mode::CreateNew));
  EXPECT_FALSE(fs::exists(Path("a")));
}

TEST_F(FilesLinuxTest, WriterDestructorCloses) {
  {
    CFileWriter writer;
    ASSERT_TRUE(writer.Open(U16(Path("f")), CFileWriter::Mode::CreateNew));
    const uint8_t byte = 'x';
    EXPECT_TRUE(writer.Write(&byte, 1));
    // Opening again closes the first file.
    ASSERT_TRUE(writer.Open(U16(Path("g")), CFileWriter::Mode::CreateNew));
  }
  // The file is read only after the scope has ended, when the second Open has closed "f" and the
  // destructor has closed "g".
  EXPECT_EQ(ReadAll(Path("f")), "x");
  EXPECT_TRUE(fs::exists(Path("g")));
}

TEST_F(FilesLinuxTest, ReadFileBytesReadsRegularFilesOnly) {
  std::string big(3u << 20, '\0');
  // The cast keeps the low eight bits, and as 7 is odd the pattern runs through all 256 byte
  // values, NUL and line feed among them.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::ofstream(Path("big"), std::ios::binary) << big;
  // The old content shows that a read replaces the vector rather than appending to it.
  std::vector<uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(ReadFileBytes(U16(Path("big")), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);

  std::ofstream(Path("empty")).flush();
  // An empty file is a success with no bytes. A failure leaves the vector empty too, so only the
  // return value tells them apart.
  ASSERT_TRUE(ReadFileBytes(U16(Path("empty")), bytes));
  EXPECT_TRUE(bytes.empty());

  // Files under /proc report a size of 0 and still have content.
  ASSERT_TRUE(ReadFileBytes(u"/proc/self/status", bytes));
  EXPECT_FALSE(bytes.empty());

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);  // must not wait for a writer
  // /dev/zero never ends, so reading it to the end would not return.
  const std::string refused[] = {Path("fifo"), root_.str(), Path("missing"), "/dev/zero", ""};
  for (const std::string& path : refused) {
    // Filled again for each path, so that the check for emptiness proves that the failed call
    // cleared it.
    bytes = {1};
    EXPECT_FALSE(ReadFileBytes(U16(path), bytes)) << path;
    EXPECT_TRUE(bytes.empty()) << path;
  }
  // A path cut at the trailing NUL would name the existing file "big" and succeed.
  EXPECT_FALSE(ReadFileBytes(U16(Path("big")) + std::u16string(1, u'\0'), bytes));
}

TEST_F(FilesLinuxTest, FileLargerThanMemoryFailsCleanly) {
  // Under the kernel's heuristic or strict overcommit rule a buffer larger than memory and swap
  // is refused at once; with "always overcommit" the read would run on, so it is not tried.
  std::ifstream policy("/proc/sys/vm/overcommit_memory");
  // If the policy file cannot be opened, the extraction leaves the 1 in place and the test is
  // skipped.
  int mode = 1;
  policy >> mode;
  if (mode == 1) GTEST_SKIP() << "the kernel overcommits every allocation";
  std::ofstream(Path("sparse")).flush();
  std::error_code error;
  fs::resize_file(Path("sparse"), 1ull << 42, error);  // 4 TiB without any block on disk
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  std::vector<uint8_t> bytes{1};
  // The failure has to come back as false: an exception from the failed allocation would end the
  // test here.
  EXPECT_FALSE(ReadFileBytes(U16(Path("sparse")), bytes));
  EXPECT_TRUE(bytes.empty());
}

// A bounded read never holds more than its bound: a file that says it is larger is not read,
// one that grows past the bound while it is read (or reports no size, as /proc files do) stops
// there.
TEST_F(FilesLinuxTest, BoundedReadStopsAtItsBound) {
  std::ofstream(Path("sparse")).flush();
  std::error_code error;
  fs::resize_file(Path("sparse"), 8ull << 30, error);
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  std::ofstream(Path("ten"), std::ios::binary) << "0123456789";
  struct Case {
    std::string path;
    uint64_t maxBytes;
    ReadOutcome outcome;
    // 0 means that the size is not checked, as for /proc/self/maps, whose length varies.
    size_t size;
  };
  // The bound is inclusive: ten bytes fit a bound of 10 but not one of 9. A bound of 0 allows no
  // bytes and does not mean "no limit".
  const Case cases[] = {
      {Path("sparse"), uint64_t{64} << 20, ReadOutcome::TooLarge, 0},
      {Path("ten"), 10, ReadOutcome::Read, 10},
      {Path("ten"), 9, ReadOutcome::TooLarge, 0},
      {Path("ten"), 0, ReadOutcome::TooLarge, 0},
      {"/proc/self/maps", 16, ReadOutcome::TooLarge, 0},  // reports size 0
      {"/proc/self/maps", uint64_t{64} << 20, ReadOutcome::Read, 0},
      {Path("missing"), 10, ReadOutcome::Failed, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_EQ(ReadFileBytesUpTo(U16(c.path), c.maxBytes, bytes), c.outcome) << c.path;
    if (c.outcome != ReadOutcome::Read) {
      EXPECT_TRUE(bytes.empty()) << c.path;
    }
    if (c.size > 0) {
      EXPECT_EQ(bytes.size(), c.size) << c.path;
    }
  }
}

TEST_F(FilesLinuxTest, UnreadableFileFailsCleanly) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  std::ofstream(Path("secret")) << "x";
  chmod(Path("secret").c_str(), 0);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ReadFileBytes(U16(Path("secret")), bytes));
}

TEST_F(FilesLinuxTest, ExistenceAndFolders) {
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  std::ofstream(Path("file")) << "x";
  // PathExists looks at the link itself, unlike fs::exists, which follows it and would report
  // false here.
  EXPECT_TRUE(PathExists(U16(Path("dangling"))));  // the name is taken
  EXPECT_TRUE(PathExists(U16(Path("file"))));
  EXPECT_FALSE(PathExists(U16(Path("missing"))));
  EXPECT_FALSE(PathExists(u""));
  EXPECT_FALSE(PathExists(U16(Path("file")) + std::u16string(1, u'\0') + u"x"));
  EXPECT_TRUE(IsDirectory(U16(root_.str())));
  EXPECT_FALSE(IsDirectory(U16(Path("file"))));

  EXPECT_TRUE(CreateFolder(U16(Path("one"))));
  EXPECT_TRUE(CreateFolder(U16(Path("one"))));  // existing is fine
  EXPECT_FALSE(CreateFolder(U16(Path("file"))));
  // CreateFolder makes one level only, so it fails while "a" is missing. This has to run before
  // CreateFolders makes "a" on the next line.
  EXPECT_FALSE(CreateFolder(U16(Path("a/b"))));
  EXPECT_TRUE(CreateFolders(U16(Path("a//b/c/"))));
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_TRUE(CreateFolders(U16(Path("a/b/c"))));
  EXPECT_FALSE(CreateFolders(U16(Path("file/below"))));
  EXPECT_FALSE(CreateFolders(u""));

  // The deletions come last because "file" served as the obstacle for the folder calls above.
  // Folders are refused, and for a link the link itself is removed.
  EXPECT_TRUE(DeleteFilePath(U16(Path("file"))));
  EXPECT_FALSE(DeleteFilePath(U16(Path("file"))));
  EXPECT_FALSE(DeleteFilePath(U16(Path("one"))));
  EXPECT_TRUE(DeleteFilePath(U16(Path("dangling"))));
}

TEST_F(FilesLinuxTest, CopyReplacesTheTargetWhole) {
  // The length of 9 counts the NUL. Without it the literal would end after "new".
  std::ofstream(Path("from"), std::ios::binary) << std::string("new\0bytes", 9);
  std::ofstream(Path("to")) << "old";
  ASSERT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("to"))));
  EXPECT_EQ(ReadAll(Path("to")), std::string("new\0bytes", 9));
  EXPECT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("fresh"))));
  EXPECT_EQ(ReadAll(Path("fresh")), std::string("new\0bytes", 9));
  // Copying a file onto itself must keep its content. Truncating the target before reading would
  // empty the source.
  EXPECT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("from"))));
  EXPECT_EQ(ReadAll(Path("from")), std::string("new\0bytes", 9));

  // A link at the target is replaced, never written through.
  std::ofstream(Path("precious")) << "keep";
  ASSERT_EQ(symlink(Path("precious").c_str(), Path("link").c_str()), 0);
  ASSERT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("link"))));
  EXPECT_EQ(ReadAll(Path("precious")), "keep");
  EXPECT_FALSE(fs::is_symlink(Path("link")));

  // Only the owner's rights carry over.
  chmod(Path("from").c_str(), 0755);
  ASSERT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("exec"))));
  // Of 0755 only the owner's 0700 remains, so the copy stays executable for the owner while group
  // and others get nothing.
  EXPECT_EQ(ModeOf(Path("exec")), 0700u);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    names.insert(entry.path().filename().string());
  }
  // A temporary file left by one of the copies would appear here as an extra name.
  EXPECT_EQ(names, (std::set<std::string>{"from", "to", "fresh", "precious", "link", "exec"}));
}

TEST_F(FilesLinuxTest, FailedCopyLeavesTheTargetAndNoTrace) {
  std::ofstream(Path("to")) << "old";
  EXPECT_FALSE(CopyFilePath(U16(Path("missing")), U16(Path("to"))));
  EXPECT_FALSE(CopyFilePath(U16(root_.str()), U16(Path("to"))));
  // The source is valid from here on, so the next two refusals come from the target path alone.
  std::ofstream(Path("from")) << "x";
  EXPECT_FALSE(CopyFilePath(U16(Path("from")), U16(Path("nofolder/to"))));
  EXPECT_FALSE(CopyFilePath(U16(Path("from")), u""));
  EXPECT_EQ(ReadAll(Path("to")), "old");
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    (void)entry;
    ++count;
  }
  // Just "to" and "from" may remain. A third entry would be the remnant of a failed copy.
  EXPECT_EQ(count, 2u);
}

TEST(PathTextTest, JoinsAndAnchorsPaths) {
  EXPECT_EQ(kPathSeparator, u'/');
  EXPECT_EQ(JoinPath(u"/a", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/a/", u"b"), u"/a/b");
  // Exactly one separator ends up at the seam. A leading slash in the second part does not make it
  // replace the first, as it would with the / operator of std::filesystem::path.
  EXPECT_EQ(JoinPath(u"/a", u"/b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/", u"b"), u"/b");
  EXPECT_EQ(JoinPath(u"", u"b"), u"b");

  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(U8(MakeAbsolutePath(u"x/y")), cwd + "/x/y");
  EXPECT_EQ(MakeAbsolutePath(u"/abs/../p"), u"/abs/../p");  // no resolution
  // An empty path stays empty and does not turn into the current folder. A path with a NUL inside
  // also gives an empty text, so callers can treat that as a refusal.
  EXPECT_EQ(MakeAbsolutePath(u""), u"");
  EXPECT_EQ(MakeAbsolutePath(std::u16string(u"a\0b", 3)), u"");
}

}  // namespace
}  // namespace wisplets::platform
