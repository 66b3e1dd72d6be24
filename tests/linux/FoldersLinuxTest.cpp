// The Linux back end's folders (the roaming data, desktop and temporary folders), against real
// folders in a temporary folder. HOME and the XDG variables point there, never at the user's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

namespace fs = std::filesystem;
using testing::CScopedEnv;
using testing::CTempFolder;

// Expected paths are built as UTF-8, while the folder functions return UTF-16, so this and U8
// convert between the two for comparison.
std::u16string U16(const std::string& utf8) {
  return FromNarrow(utf8);
}
std::string U8(const std::u16string& text) {
  return ToNarrow(text);
}

// A temporary home with every variable the folder rules read pointed into it.
class FoldersLinuxTest : public ::testing::Test {
 protected:
  // Comes first because home_ is built from it and members are initialized in declaration order.
  // It is also destroyed last, after the environment guards below.
  CTempFolder root_;
  std::string home_ = root_.str() + "/home";
  CScopedEnv homeEnv_{"HOME", home_};
  // Starts without a value, like the three below, so settings of the machine running the tests
  // cannot change a result. A test that needs one sets it with a guard of its own.
  CScopedEnv dataEnv_{"XDG_DATA_HOME", std::nullopt};
  CScopedEnv configEnv_{"XDG_CONFIG_HOME", std::nullopt};
  CScopedEnv tmpEnv_{"TMP", std::nullopt};
  CScopedEnv tmpdirEnv_{"TMPDIR", std::nullopt};

  // home_ is only a path until this creates the folder. Nothing is put inside, so a test finds no
  // user-dirs.dirs unless it writes one.
  void SetUp() override { fs::create_directories(home_); }

  // Replaces the text of an earlier call, which lets a table of cases reuse one folder. The stream
  // is a temporary, so the file is closed and complete before the next statement looks up a
  // folder.
  void WriteUserDirs(const std::string& configFolder, const std::string& text) {
    fs::create_directories(configFolder);
    std::ofstream(configFolder + "/user-dirs.dirs") << text;
  }
};

// Neither "data" nor "deep" exists beforehand, so this also shows that the lookup creates missing
// parent folders.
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
    // Lives for one pass only, so the fixture's unset value is back before the next case begins.
    CScopedEnv xdg("XDG_DATA_HOME", value);
    EXPECT_EQ(GetRoamingDataFolder(), U16(home_ + "/.local/share"));
  }
  EXPECT_TRUE(fs::is_directory(home_ + "/.local/share"));
  // The relative value must not merely be passed over in the result; no folder of that name may
  // appear in the working directory either.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(FoldersLinuxTest, RoamingDataFolderNeedsNoHomeWhenXdgDataHomeIsAbsolute) {
  // Without a usable HOME the home folder comes from the password database (XdgPathsTest checks
  // that without creating anything in it); an absolute XDG_DATA_HOME needs no home at all.
  const std::string data = root_.str() + "/data";
  CScopedEnv xdg("XDG_DATA_HOME", data);
  CScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(GetRoamingDataFolder(), U16(data));
  // Set while noHome is still in force. The guards end in reverse order, so this one gives way to
  // noHome before noHome gives way to the fixture's home.
  CScopedEnv relativeHome("HOME", "relative");
  EXPECT_EQ(GetRoamingDataFolder(), U16(data));
}

// The parent of the wanted folder is a regular file, so creating it fails whatever rights the user
// running the tests has. The failure shows as an empty text.
TEST_F(FoldersLinuxTest, RoamingDataFolderIsEmptyWhenItCannotBeCreated) {
  const std::string file = root_.str() + "/file";
  std::ofstream(file) << "x";
  CScopedEnv xdg("XDG_DATA_HOME", file + "/below");
  EXPECT_EQ(GetRoamingDataFolder(), u"");
}

TEST_F(FoldersLinuxTest, DesktopFolderComesFromUserDirs) {
  struct {
    const char* label;
    // "ROOT" in it is replaced by the test's root before the file is written; "$HOME" stays as it
    // is, for the code under test to expand.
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
    // The four letters give way to the real path: "HOME/B" becomes home_ + "/B", and "HOME" alone
    // becomes home_.
    if (expected.rfind("HOME", 0) == 0) expected = home_ + expected.substr(4);
    if (expected.rfind("ROOT", 0) == 0) expected = root_.str() + expected.substr(4);
    std::string line = c.line;
    // Searched for anywhere in the line, because the path stands inside the quotes after the key.
    const size_t root = line.find("ROOT");
    if (root != std::string::npos) line.replace(root, 4, root_.str());
    WriteUserDirs(home_ + "/.config", line);
    EXPECT_EQ(U8(GetDesktopFolder()), expected) << c.label;
    // Holds for the fallback cases too: the desktop folder exists after the lookup, whether it was
    // named in the file or is the default.
    EXPECT_TRUE(fs::is_directory(expected)) << c.label;
  }
}

// Both places hold a file with a different desktop, so the result tells which of them was read.
// The inner block ends the absolute setting before the relative one is tried.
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
  // No user-dirs.dirs has been written at this point, so this is the default for a missing file.
  EXPECT_EQ(U8(GetDesktopFolder()), home_ + "/Desktop");
  EXPECT_TRUE(fs::is_directory(home_ + "/Desktop"));
  // Without HOME an absolute desktop folder in user-dirs.dirs still counts.
  WriteUserDirs(root_.str() + "/config", "XDG_DESKTOP_DIR=\"" + root_.str() + "/desk\"\n");
  CScopedEnv config("XDG_CONFIG_HOME", root_.str() + "/config");
  CScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(U8(GetDesktopFolder()), root_.str() + "/desk");
}

// TMP wins over TMPDIR, and "/tmp" is the last resort. A value counts only if it names an existing
// folder: a missing path, a plain file and an empty text are passed over. An accepted value comes
// back unchanged, even with its trailing slash.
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
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const fs::path saved = fs::current_path();
  fs::current_path(root_.path());
  fs::create_directories("reltmp");
  CScopedEnv tmp("TMP", "reltmp");
  // The expected path is asked from the system rather than taken from root_, since the two can be
  // spelled differently when a symbolic link is involved. EXPECT, unlike ASSERT, goes on after a
  // mismatch, so the line that restores the directory still runs.
  EXPECT_EQ(U8(GetTempFolder()), fs::current_path().string() + "/reltmp");
  fs::current_path(saved);
}

TEST(ShortcutSuffixTest, IsDesktopEntry) {
  EXPECT_EQ(ShortcutFileSuffix(), u".desktop");
}

}  // namespace
}  // namespace wisplets::platform
