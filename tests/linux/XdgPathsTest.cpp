// The one resolver of the user's folders on Linux: every environment rule, against a temporary
// root, and the password database where HOME does not count.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {
namespace {

namespace fs = std::filesystem;
namespace xdg = platform::xdg;
using testing::CScopedEnv;
using testing::CTempFolder;

using Unset = std::nullopt_t;
// Stands for "variable not set" in the tables, as opposed to "", which means set but empty. It
// converts to an empty optional, so it can be one branch of a conditional whose other branch is a
// string optional.
constexpr Unset kUnset = std::nullopt;

// This user's home folder as the password database has it.
std::string PasswordHome() {
  // getpwuid_r stores the strings of the entry in this buffer and fails with ERANGE when it is too
  // small.
  std::vector<char> buffer(1 << 16);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is not an error: the call returns 0 and leaves `found` null. Both
  // outcomes give an empty string here.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  // Copied because pw_dir points into the local buffer. Trailing slashes then go, as the resolver
  // is expected to drop them: "/home/u/" becomes "/home/u", while "/" alone stays.
  std::string home = found->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

// A temporary root with HOME at ROOT/home and every XDG variable the resolver reads unset.
class XdgPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      env_.Unset(name);
    }
    // Only the variable is set; the folder itself is not created, which lets a test check that
    // looking up a path leaves the disk alone.
    env_.Set("HOME", home_);
  }

  // Replaces "HOME" at the start of `pattern` by the test's home, "PW" by the password
  // database's and "ROOT" by the temporary root.
  std::string Expand(const std::string& pattern) const {
    // Only a word at the very start counts, and the first match ends the search: "PW/Desktop"
    // becomes the database's home plus "/Desktop". Lower-case "home", "~/home", "/" and "" match
    // nothing and come back unchanged, so they can serve as raw values of a variable.
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"HOME", home_},
                                      {"PW", PasswordHome()},
                                      {"ROOT", root_.str()}}) {
      if (pattern.compare(0, word.size(), word) == 0) return value + pattern.substr(word.size());
    }
    return pattern;
  }

  CTempFolder root_;
  // Built from root_, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string home_ = root_.str("home");
  CScopedEnv env_;
};

TEST_F(XdgPathsTest, HomeIsAnAbsoluteHomeElseThePasswordDatabase) {
  // With an empty home from the database, the "PW" cases would expect "" and could no longer tell
  // a working fallback from a lookup that found nothing.
  ASSERT_FALSE(PasswordHome().empty()) << "this user needs an entry in the password database";
  struct Case {
    const char* label;
    std::optional<std::string> home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"absolute", "ROOT/home", "ROOT/home"},
      {"trailing slashes dropped", "ROOT/home//", "ROOT/home"},
      {"the root folder", "/", "/"},
      {"unset", kUnset, "PW"},
      {"empty", "", "PW"},
      {"relative", "home", "PW"},
      {"dot", ".", "PW"},
      {"tilde is no expansion", "~/home", "PW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Lives for one round of the loop and lays the case's HOME over the one from SetUp. An empty
    // optional unsets the variable, while "" sets it to nothing; both must lead to the password
    // database.
    CScopedEnv env("HOME", c.home ? std::optional<std::string>(Expand(*c.home)) : kUnset);
    EXPECT_EQ(xdg::FindHomeFolder(), Expand(c.expected));
  }
}

TEST_F(XdgPathsTest, BaseFoldersCountOnlyWhenAbsolute) {
  struct Case {
    const char* label;
    std::optional<std::string> home;
    std::optional<std::string> value;  // of the folder's own variable
    std::string expected;              // below the default, "<d>" stands for the default name
  };
  const std::vector<Case> cases = {
      {"absolute", "ROOT/home", "ROOT/elsewhere", "ROOT/elsewhere"},
      {"absolute with a trailing slash", "ROOT/home", "ROOT/elsewhere/", "ROOT/elsewhere"},
      {"absolute without any home", kUnset, "ROOT/elsewhere", "ROOT/elsewhere"},
      {"unset", "ROOT/home", kUnset, "HOME/<d>"},
      {"empty", "ROOT/home", "", "HOME/<d>"},
      {"relative", "ROOT/home", "relative/folder", "HOME/<d>"},
      {"unset with a relative home", "home", kUnset, "PW/<d>"},
      {"unset without a home", kUnset, kUnset, "PW/<d>"},
      {"home at the root", "/", kUnset, "/<d>"},
  };
  // The three base folders follow the same rules and differ only in variable, default name and
  // function. Each of the nine cases therefore runs against each folder, 27 combinations in all.
  struct Folder {
    const char* variable;
    std::string defaultName;
    std::string (*find)();
  };
  const std::vector<Folder> folders = {
      {"XDG_DATA_HOME", ".local/share", xdg::FindDataHome},
      {"XDG_CONFIG_HOME", ".config", xdg::FindConfigHome},
      {"XDG_CACHE_HOME", ".cache", xdg::FindCacheHome},
  };
  for (const Folder& folder : folders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder.variable) + ": " + c.label);
      CScopedEnv env;
      // HOME and the folder's own variable are changed through one scope object, so both changes
      // last exactly as long as this case.
      env.Put("HOME", c.home ? std::optional<std::string>(Expand(*c.home)) : kUnset);
      env.Put(folder.variable, c.value ? std::optional<std::string>(Expand(*c.value)) : kUnset);
      std::string expected = Expand(c.expected);
      // The marker is three characters long. For the configuration folder "HOME/<d>" becomes the
      // home plus "/.config", and with the home at "/" the result must be "/.config", without a
      // doubled slash.
      const size_t marker = expected.find("<d>");
      if (marker != std::string::npos) expected.replace(marker, 3, folder.defaultName);
      EXPECT_EQ(folder.find(), expected);
    }
  }
  EXPECT_FALSE(fs::exists(home_)) << "finding a folder creates nothing";
}

TEST_F(XdgPathsTest, EveryCallReadsTheEnvironmentAgain) {
  EXPECT_EQ(xdg::FindConfigHome(), home_ + "/.config");
  // The variable changes between calls within one process, so a resolver that kept its first
  // answer would still return the default here.
  env_.Set("XDG_CONFIG_HOME", root_.str("first"));
  EXPECT_EQ(xdg::FindConfigHome(), root_.str("first"));
  env_.Set("XDG_CONFIG_HOME", root_.str("second"));
  EXPECT_EQ(xdg::FindConfigHome(), root_.str("second"));
  env_.Set("HOME", root_.str("other"));
  env_.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(xdg::FindConfigHome(), root_.str("other") + "/.config");
  // No user-dirs.dirs exists below the new home, so the desktop is the default name under it. This
  // shows that the desktop lookup follows a changed HOME as well.
  EXPECT_EQ(xdg::FindDesktopFolder(), root_.str("other") + "/Desktop");
}

TEST_F(XdgPathsTest, RuntimeFolderOnlyWhenItIsTheUsersOwnAndPrivate) {
  const std::string good = root_.str("runtime");
  fs::create_directory(good);
  // create_directory is subject to the umask, so the exact mode is set afterwards. The same holds
  // for the other folders of this test.
  ASSERT_EQ(chmod(good.c_str(), 0700), 0);
  const std::string open = root_.str("open");
  fs::create_directory(open);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  const std::string groupOnly = root_.str("group");
  fs::create_directory(groupOnly);
  ASSERT_EQ(chmod(groupOnly.c_str(), 0770), 0);
  const std::string readOnly = root_.str("read-only");
  fs::create_directory(readOnly);
  // Private, but without the write right for its owner: being closed to others is not enough.
  ASSERT_EQ(chmod(readOnly.c_str(), 0500), 0);
  const std::string file = root_.str("file");
  std::ofstream(file) << "x";
  // The file gets the mode of a good folder, so only its type can be the reason to refuse it.
  ASSERT_EQ(chmod(file.c_str(), 0700), 0);
  const std::string link = root_.str("link");
  // The link's target passes the checks, so the link must be accepted, and the answer is the
  // link's own path and not the path it leads to.
  fs::create_directory_symlink(good, link);

  struct Case {
    const char* label;
    std::optional<std::string> value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"private folder", good, good},
      {"trailing slash", good + "/", good},
      {"a link to a private folder", link, link},
      {"others may enter", open, ""},
      {"the group may enter", groupOnly, ""},
      {"not writable for the user", readOnly, ""},
      {"a file", file, ""},
      {"missing", root_.str("missing"), ""},
      {"relative", "runtime", ""},
      {"empty", "", ""},
      {"unset", kUnset, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CScopedEnv env("XDG_RUNTIME_DIR", c.value);
    EXPECT_EQ(xdg::FindRuntimeFolder(), c.expected);
  }
  // Nothing below the home stands in for a missing runtime folder.
  fs::create_directories(home_);
  // The home exists by now, so a fallback below it would have somewhere to go; the answer must
  // still be empty.
  CScopedEnv none("XDG_RUNTIME_DIR", kUnset);
  EXPECT_EQ(xdg::FindRuntimeFolder(), "");
}

TEST_F(XdgPathsTest, RuntimeFolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const std::string foreign = root_.str("foreign");
  fs::create_directory(foreign);
  // The mode is the accepted one, which leaves the owner as the only ground for refusal. Root
  // could use the folder all the same, so trying access would not be a sufficient check.
  ASSERT_EQ(chmod(foreign.c_str(), 0700), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  CScopedEnv env("XDG_RUNTIME_DIR", foreign);
  EXPECT_EQ(xdg::FindRuntimeFolder(), "");
}

TEST_F(XdgPathsTest, DesktopFolderUsesTheHomeOfTheSameRules) {
  // user-dirs.dirs in the configuration folder, whose "$HOME" is the resolved home. The
  // parsing cases themselves are the folder tests' (FoldersLinuxTest).
  const std::string config = root_.str("config");
  fs::create_directories(config);
  // The file holds the literal text $HOME, to be replaced by the resolver and not by this test.
  // The slash after the folder name must be gone from the answer.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n";
  struct Case {
    const char* label;
    std::optional<std::string> home;
    std::optional<std::string> config;
    std::string expected;
  };
  // With HOME unset, "$HOME" in the file must become the database's home. The relative value
  // "config" is ignored, so the lookup goes to the home's .config, which has no such file. The
  // last case names a missing configuration folder instead of leaving the variable unset, since
  // the default would then be the real user's own .config.
  const std::vector<Case> cases = {
      {"from user-dirs.dirs", "ROOT/home", "ROOT/config", "HOME/Schreibtisch"},
      {"user-dirs.dirs with the database's home", kUnset, "ROOT/config", "PW/Schreibtisch"},
      {"no user-dirs.dirs", "ROOT/home", kUnset, "HOME/Desktop"},
      {"relative configuration folder", "ROOT/home", "config", "HOME/Desktop"},
      {"no home and no user-dirs.dirs", kUnset, "ROOT/nothing", "PW/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CScopedEnv env;
    env.Put("HOME", c.home ? std::optional<std::string>(Expand(*c.home)) : kUnset);
    env.Put("XDG_CONFIG_HOME", c.config ? std::optional<std::string>(Expand(*c.config)) : kUnset);
    EXPECT_EQ(xdg::FindDesktopFolder(), Expand(c.expected));
  }
}

TEST(XdgJoinFolderTest, JoinsWithOneSlashAndNeverMakesARelativePath) {
  struct Case {
    std::string folder, name, joined;
  };
  // An empty folder means that none was found, and the result stays empty: "" with "b" may become
  // neither the relative "b" nor "/b" at the root. A slash on either side of the joint is used
  // once, so "/a/" with "b" and "/a" with "/b" both give "/a/b". An empty name leaves the slash:
  // "/a/".
  const std::vector<Case> cases = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/", "b/c", "/b/c"},
      {"/a", "", "/a/"},   {"", "b", ""},        {"", "/b", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xdg::JoinFolder(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
  }
}

}  // namespace
}  // namespace wisplets
