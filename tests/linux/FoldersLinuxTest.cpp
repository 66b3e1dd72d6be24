// The Linux back end's folders, files, process and text services, against real files in a
// temporary folder. HOME and the XDG variables point there, never at the user's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/Md5.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

namespace fs = std::filesystem;
using testing::CScopedEnv;
using testing::CTempFolder;

std::u16string U16(const std::string& utf8) {
  return FromNarrow(utf8);
}
std::string U8(const std::u16string& text) {
  return ToNarrow(text);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A temporary home with every variable the folder rules read pointed into it.
class FoldersLinuxTest : public ::testing::Test {
 protected:
  CTempFolder root_;
  std::string home_ = root_.str() + "/home";
  CScopedEnv homeEnv_{"HOME", home_};
  CScopedEnv dataEnv_{"XDG_DATA_HOME", std::nullopt};
  CScopedEnv configEnv_{"XDG_CONFIG_HOME", std::nullopt};
  CScopedEnv tmpEnv_{"TMP", std::nullopt};
  CScopedEnv tmpdirEnv_{"TMPDIR", std::nullopt};

  void SetUp() override { fs::create_directories(home_); }

  void WriteUserDirs(const std::string& configFolder, const std::string& text) {
    fs::create_directories(configFolder);
    std::ofstream(configFolder + "/user-dirs.dirs") << text;
  }
};

TEST_F(FoldersLinuxTest, RoamingDataFolderFollowsXdgDataHome) {
  const std::string data = root_.str() + "/data/deep";
  CScopedEnv xdg("XDG_DATA_HOME", data);
  EXPECT_EQ(GetRoamingDataFolder(), U16(data));
  EXPECT_TRUE(fs::is_directory(data));
}

TEST_F(FoldersLinuxTest, RoamingDataFolderDefaultsBelowHome) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/data")}) {
    CScopedEnv xdg("XDG_DATA_HOME", value);
    EXPECT_EQ(GetRoamingDataFolder(), U16(home_ + "/.local/share"));
  }
  EXPECT_TRUE(fs::is_directory(home_ + "/.local/share"));
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(FoldersLinuxTest, RoamingDataFolderIsEmptyWithoutAHome) {
  CScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(GetRoamingDataFolder(), u"");
  CScopedEnv relativeHome("HOME", "relative");
  EXPECT_EQ(GetRoamingDataFolder(), u"");
}

TEST_F(FoldersLinuxTest, RoamingDataFolderIsEmptyWhenItCannotBeCreated) {
  const std::string file = root_.str() + "/file";
  std::ofstream(file) << "x";
  CScopedEnv xdg("XDG_DATA_HOME", file + "/below");
  EXPECT_EQ(GetRoamingDataFolder(), u"");
}

TEST_F(FoldersLinuxTest, DesktopFolderComesFromUserDirs) {
  struct {
    const char* label;
    std::string line;
    std::string desktop;  // below the test's root; "HOME" stands for the home folder
  } const cases[] = {
      {"home form", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "HOME/Schreibtisch"},
      {"absolute form", "XDG_DESKTOP_DIR=\"ROOT/elsewhere/desk\"\n", "ROOT/elsewhere/desk"},
      {"blanks around", "  XDG_DESKTOP_DIR = \"$HOME/B\"\n", "HOME/B"},
      {"escapes", "XDG_DESKTOP_DIR=\"$HOME/a \\\"q\\\" \\$x\"\n", "HOME/a \"q\" $x"},
      {"non-ASCII",
       "XDG_DESKTOP_DIR=\"$HOME/\xc3\x89"
       "cran\"\n",
       "HOME/\xc3\x89"
       "cran"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", "HOME"},
      {"last line wins",
       "XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DESKTOP_DIR=\"$HOME/"
       "two\"",
       "HOME/two"},
      {"comments and other keys", "# XDG_DESKTOP_DIR=\"$HOME/no\"\nXDG_DESKTOP_DIRX=\"$HOME/no\"\n",
       "HOME/Desktop"},
      {"relative value", "XDG_DESKTOP_DIR=\"desk\"\n", "HOME/Desktop"},
      {"$HOME as a prefix only", "XDG_DESKTOP_DIR=\"$HOMEx/d\"\n", "HOME/Desktop"},
      {"unclosed quote", "XDG_DESKTOP_DIR=\"$HOME/open\n", "HOME/Desktop"},
      {"no quotes", "XDG_DESKTOP_DIR=$HOME/bare\n", "HOME/Desktop"},
      {"empty file", "", "HOME/Desktop"},
  };
  for (const auto& c : cases) {
    std::string expected = c.desktop;
    if (expected.rfind("HOME", 0) == 0) expected = home_ + expected.substr(4);
    if (expected.rfind("ROOT", 0) == 0) expected = root_.str() + expected.substr(4);
    std::string line = c.line;
    const size_t root = line.find("ROOT");
    if (root != std::string::npos) line.replace(root, 4, root_.str());
    WriteUserDirs(home_ + "/.config", line);
    EXPECT_EQ(U8(GetDesktopFolder()), expected) << c.label;
    EXPECT_TRUE(fs::is_directory(expected)) << c.label;
  }
}

TEST_F(FoldersLinuxTest, DesktopFolderReadsXdgConfigHome) {
  const std::string config = root_.str() + "/config";
  WriteUserDirs(config, "XDG_DESKTOP_DIR=\"$HOME/FromConfig\"\n");
  WriteUserDirs(home_ + "/.config", "XDG_DESKTOP_DIR=\"$HOME/FromHome\"\n");
  {
    CScopedEnv xdg("XDG_CONFIG_HOME", config);
    EXPECT_EQ(U8(GetDesktopFolder()), home_ + "/FromConfig");
  }
  // A relative XDG_CONFIG_HOME is ignored.
  CScopedEnv relative("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(U8(GetDesktopFolder()), home_ + "/FromHome");
}

TEST_F(FoldersLinuxTest, DesktopFolderDefaultsToHomeDesktop) {
  EXPECT_EQ(U8(GetDesktopFolder()), home_ + "/Desktop");
  EXPECT_TRUE(fs::is_directory(home_ + "/Desktop"));
  CScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(GetDesktopFolder(), u"");
}

TEST_F(FoldersLinuxTest, TempFolderPrefersAnExistingTmpThenTmpdir) {
  const std::string tmp = root_.str() + "/tmp";
  const std::string tmpdir = root_.str() + "/tmpdir";
  const std::string file = root_.str() + "/plainfile";
  fs::create_directories(tmp);
  fs::create_directories(tmpdir);
  std::ofstream(file) << "x";
  const std::string missing = root_.str() + "/missing";
  struct {
    std::optional<std::string> tmp, tmpdir;
    std::string folder;
  } const cases[] = {
      {tmp, tmpdir, tmp},
      {tmp, std::nullopt, tmp},
      {tmp + "/", tmpdir, tmp + "/"},
      {missing, tmpdir, tmpdir},
      {file, tmpdir, tmpdir},
      {std::string(), tmpdir, tmpdir},
      {std::nullopt, tmpdir, tmpdir},
      {missing, missing, "/tmp"},
      {file, file, "/tmp"},
      {std::nullopt, std::nullopt, "/tmp"},
  };
  for (const auto& c : cases) {
    CScopedEnv a("TMP", c.tmp);
    CScopedEnv b("TMPDIR", c.tmpdir);
    EXPECT_EQ(U8(GetTempFolder()), c.folder);
  }
}

TEST_F(FoldersLinuxTest, RelativeTempFolderIsMadeAbsolute) {
  const fs::path saved = fs::current_path();
  fs::current_path(root_.path());
  fs::create_directories("reltmp");
  CScopedEnv tmp("TMP", "reltmp");
  EXPECT_EQ(U8(GetTempFolder()), fs::current_path().string() + "/reltmp");
  fs::current_path(saved);
}

TEST(ShortcutSuffixTest, IsDesktopEntry) {
  EXPECT_EQ(ShortcutFileSuffix(), u".desktop");
}

class FilesLinuxTest : public ::testing::Test {
 protected:
  CTempFolder root_;
  std::string Path(const std::string& name) const { return root_.str() + "/" + name; }
};

TEST_F(FilesLinuxTest, WriterCreatesNewFilesForTheUserOnly) {
  const mode_t savedMask = umask(0);
  CFileWriter writer;
  const bool opened = writer.Open(U16(Path("new.bin")), CFileWriter::Mode::CreateNew);
  umask(savedMask);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(writer.IsOpen());
  const uint8_t bytes[] = {'a', 0, 'b'};
  EXPECT_TRUE(writer.Write(bytes, sizeof bytes));
  EXPECT_TRUE(writer.Write(nullptr, 0));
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
  EXPECT_EQ(ReadAll(Path("file")), "new");

  const mode_t savedMask = umask(0);
  EXPECT_TRUE(writer.Open(U16(Path("fresh")), CFileWriter::Mode::Replace));
  umask(savedMask);
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(ModeOf(Path("fresh")), 0600u);
}

TEST_F(FilesLinuxTest, WriterRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directories(Path("dir"));
  const std::string paths[] = {Path("fifo"), Path("dir"), "/dev/null", Path("missing/x"), ""};
  for (const std::string& path : paths) {
    CFileWriter writer;
    EXPECT_FALSE(writer.Open(U16(path), CFileWriter::Mode::Replace)) << path;
  }
  CFileWriter writer;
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
  EXPECT_EQ(ReadAll(Path("f")), "x");
  EXPECT_TRUE(fs::exists(Path("g")));
}

TEST_F(FilesLinuxTest, ReadFileBytesReadsRegularFilesOnly) {
  std::string big(3u << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::ofstream(Path("big"), std::ios::binary) << big;
  std::vector<uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(ReadFileBytes(U16(Path("big")), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);

  std::ofstream(Path("empty")).flush();
  ASSERT_TRUE(ReadFileBytes(U16(Path("empty")), bytes));
  EXPECT_TRUE(bytes.empty());

  // Files under /proc report a size of 0 and still have content.
  ASSERT_TRUE(ReadFileBytes(u"/proc/self/status", bytes));
  EXPECT_FALSE(bytes.empty());

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);  // must not wait for a writer
  const std::string refused[] = {Path("fifo"), root_.str(), Path("missing"), "/dev/zero", ""};
  for (const std::string& path : refused) {
    bytes = {1};
    EXPECT_FALSE(ReadFileBytes(U16(path), bytes)) << path;
    EXPECT_TRUE(bytes.empty()) << path;
  }
  EXPECT_FALSE(ReadFileBytes(U16(Path("big")) + std::u16string(1, u'\0'), bytes));
}

TEST_F(FilesLinuxTest, FileLargerThanMemoryFailsCleanly) {
  // Under the kernel's heuristic or strict overcommit rule a buffer larger than memory and swap
  // is refused at once; with "always overcommit" the read would run on, so it is not tried.
  std::ifstream policy("/proc/sys/vm/overcommit_memory");
  int mode = 1;
  policy >> mode;
  if (mode == 1) GTEST_SKIP() << "the kernel overcommits every allocation";
  std::ofstream(Path("sparse")).flush();
  std::error_code error;
  fs::resize_file(Path("sparse"), 1ull << 42, error);  // 4 TiB without any block on disk
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  std::vector<uint8_t> bytes{1};
  EXPECT_FALSE(ReadFileBytes(U16(Path("sparse")), bytes));
  EXPECT_TRUE(bytes.empty());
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
  EXPECT_FALSE(CreateFolder(U16(Path("a/b"))));
  EXPECT_TRUE(CreateFolders(U16(Path("a//b/c/"))));
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_TRUE(CreateFolders(U16(Path("a/b/c"))));
  EXPECT_FALSE(CreateFolders(U16(Path("file/below"))));
  EXPECT_FALSE(CreateFolders(u""));

  EXPECT_TRUE(DeleteFilePath(U16(Path("file"))));
  EXPECT_FALSE(DeleteFilePath(U16(Path("file"))));
  EXPECT_FALSE(DeleteFilePath(U16(Path("one"))));
  EXPECT_TRUE(DeleteFilePath(U16(Path("dangling"))));
}

TEST_F(FilesLinuxTest, CopyReplacesTheTargetWhole) {
  std::ofstream(Path("from"), std::ios::binary) << std::string("new\0bytes", 9);
  std::ofstream(Path("to")) << "old";
  ASSERT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("to"))));
  EXPECT_EQ(ReadAll(Path("to")), std::string("new\0bytes", 9));
  EXPECT_TRUE(CopyFilePath(U16(Path("from")), U16(Path("fresh"))));
  EXPECT_EQ(ReadAll(Path("fresh")), std::string("new\0bytes", 9));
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
  EXPECT_EQ(ModeOf(Path("exec")), 0700u);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"from", "to", "fresh", "precious", "link", "exec"}));
}

TEST_F(FilesLinuxTest, FailedCopyLeavesTheTargetAndNoTrace) {
  std::ofstream(Path("to")) << "old";
  EXPECT_FALSE(CopyFilePath(U16(Path("missing")), U16(Path("to"))));
  EXPECT_FALSE(CopyFilePath(U16(root_.str()), U16(Path("to"))));
  std::ofstream(Path("from")) << "x";
  EXPECT_FALSE(CopyFilePath(U16(Path("from")), U16(Path("nofolder/to"))));
  EXPECT_FALSE(CopyFilePath(U16(Path("from")), u""));
  EXPECT_EQ(ReadAll(Path("to")), "old");
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 2u);
}

TEST(PathTextTest, JoinsAndAnchorsPaths) {
  EXPECT_EQ(kPathSeparator, u'/');
  EXPECT_EQ(JoinPath(u"/a", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/a/", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/a", u"/b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/", u"b"), u"/b");
  EXPECT_EQ(JoinPath(u"", u"b"), u"b");

  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(U8(MakeAbsolutePath(u"x/y")), cwd + "/x/y");
  EXPECT_EQ(MakeAbsolutePath(u"/abs/../p"), u"/abs/../p");  // no resolution
  EXPECT_EQ(MakeAbsolutePath(u""), u"");
  EXPECT_EQ(MakeAbsolutePath(std::u16string(u"a\0b", 3)), u"");
}

TEST(SystemLinuxTest, GuidsAreRandomVersion4Texts) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::u16string guid = NewGuidText();
    ASSERT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), u'{');
    EXPECT_EQ(guid.back(), u'}');
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) {
        EXPECT_EQ(guid[k], u'-');
      } else {
        EXPECT_TRUE((guid[k] >= u'0' && guid[k] <= u'9') || (guid[k] >= u'A' && guid[k] <= u'F'))
            << U8(guid);
      }
    }
    EXPECT_EQ(guid[15], u'4');
    EXPECT_NE(std::u16string(u"89AB").find(guid[20]), std::u16string::npos) << U8(guid);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(SystemLinuxTest, ProcessFacts) {
  EXPECT_EQ(GetProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(GetMainThreadId(), GetProcessId());
  const std::u16string exe = GetExecutablePath();
  EXPECT_EQ(fs::path(U8(exe)).filename(), "wisplets_linux_tests");
  EXPECT_TRUE(fs::equivalent(U8(exe), "/proc/self/exe"));
}

TEST(SystemLinuxTest, EnvironmentVariables) {
  CScopedEnv set("WISPLETS_TEST_VALUE", "caf\xc3\xa9");
  CScopedEnv empty("WISPLETS_TEST_EMPTY", "");
  CScopedEnv unset("WISPLETS_TEST_UNSET", std::nullopt);
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_VALUE"), u"caf\u00e9");
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_EMPTY"), u"");
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(GetEnv(u""), std::nullopt);
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_VALUE=x"), std::nullopt);
  EXPECT_EQ(GetEnv(std::u16string(u"WISPLETS_TEST_VALUE\0x", 21)), std::nullopt);
}

TEST(TextLinuxTest, NarrowTextIsUtf8) {
  EXPECT_EQ(ToNarrow(u"caf\u00e9\U0001F600"), "caf\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(FromNarrow("caf\xc3\xa9"), u"caf\u00e9");
  // The key name of a non-ASCII address is the digest of its UTF-8 bytes.
  EXPECT_EQ(KeyNameOf(u"caf\u00e9"), u"07117fe4a1ebd544965dc19573183da2");
}

TEST(TextLinuxTest, LowerCasesEachUnit) {
  struct {
    std::u16string text, lower;
  } const cases[] = {
      {u"ABC xyz 09", u"abc xyz 09"},
      {u"\u00c9\u00c0\u00de", u"\u00e9\u00e0\u00fe"},
      {u"\u03a3\u0416", u"\u03c3\u0436"},
      {u"\u0130", u"i"},               // capital I with dot above: the simple lower-case mapping
      {u"\U00010400", u"\U00010400"},  // surrogate halves are left alone
      {std::u16string{0xD800, u'A'}, std::u16string{0xD800, u'a'}},
      {std::u16string(u"A\0B", 3), std::u16string(u"a\0b", 3)},
      {u"\u00df", u"\u00df"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLower(c.text), c.lower);
  EXPECT_TRUE(EqualsNoCaseSystem(u"\u00c9COLE", u"\u00e9cole"));
  EXPECT_FALSE(EqualsNoCaseSystem(u"ecole", u"\u00e9cole"));
  EXPECT_FALSE(EqualsNoCaseSystem(u"a", u"a "));
}

}  // namespace
}  // namespace wisplets::platform
