// Desktop shortcuts and the Desktop Entry writer: hostile display names and addresses must
// give launchers that validate and that start exactly one program with exactly the address.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "linux/system/ShellLinux.h"
#include "linux/xdg/DesktopEntry.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

using shelltest::CScopedEnv;
using shelltest::CTempFolder;

// The inputs are UTF-16, as WriteShortcut takes them, and the expected texts are UTF-8, as they
// must read back from the launcher. The two differ only where a character cannot survive: control
// characters other than tab and line ends vanish, and a lone surrogate becomes U+FFFD.
struct HostileCase {
  const char* label;
  std::u16string name;     // the display name: the file name and the launcher's Name
  std::u16string address;  // the arguments: one argument of the launcher
  std::string expectedName;
  std::string expectedAddress;
};

// Texts that each break a naive writer: quoting, the Exec escapes, field codes, line ends that
// would start a key or a group, separators of lists and keys, blanks that readers trim.
std::vector<HostileCase> HostileCases() {
  // The names also go into file names through LinkPath, so a new row must not put a "/" or a NUL
  // in its name: the link would point to another folder or be refused.
  return {
      {"plain", u"Example", u"http://example.com/", "Example", "http://example.com/"},
      {"double quotes", u"Say \"hi\"", u"http://x/?q=\"a b\"", "Say \"hi\"", "http://x/?q=\"a b\""},
      {"single quote", u"It's", u"http://x/it's", "It's", "http://x/it's"},
      {"backslashes", u"Back\\slash\\", u"http://x/a\\b\\\\c\\", "Back\\slash\\",
       "http://x/a\\b\\\\c\\"},
      {"dollar", u"Cost $HOME", u"http://x/$HOME$(id)${PATH}", "Cost $HOME",
       "http://x/$HOME$(id)${PATH}"},
      {"backticks", u"Tick `id`", u"http://x/`touch /tmp/h4-owned`", "Tick `id`",
       "http://x/`touch /tmp/h4-owned`"},
      {"percent and field codes", u"100% %u %f", u"http://x/%u%%20%F%", "100% %u %f",
       "http://x/%u%%20%F%"},
      {"line feed", u"Two\nlines", u"http://x/\nExec=evil", "Two\nlines", "http://x/\nExec=evil"},
      {"group header", u"[Desktop Entry]\nExec=evil", u"\"; evil; \"\n[Desktop Entry]\nExec=evil",
       "[Desktop Entry]\nExec=evil", "\"; evil; \"\n[Desktop Entry]\nExec=evil"},
      {"semicolons", u"Semi;colon;", u"a;rm -rf ~;b", "Semi;colon;", "a;rm -rf ~;b"},
      {"equals", u"Key=Value", u"k=v&x=y|z", "Key=Value", "k=v&x=y|z"},
      {"leading blanks", u"  Leading", u"  leading", "  Leading", "  leading"},
      {"trailing blanks", u"Trailing  ", u"trailing  ", "Trailing  ", "trailing  "},
      {"tab and carriage return", u"Tab\there", u"a\tb\rc", "Tab\there", "a\tb\rc"},
      {"shell words", u"#hash ~tilde", u"#x ~/y *? <z> (w) &", "#hash ~tilde",
       "#x ~/y *? <z> (w) &"},
      {"command word", u"-startup", u"-startup", "-startup", "-startup"},
      {"non-ASCII", u"Ünïcödé 名前 😀", u"http://例え.jp/パス?ü=😀", "Ünïcödé 名前 😀",
       "http://例え.jp/パス?ü=😀"},
      {"control characters", u"Bell\a\x01name\x7f", u"http://x/\x1b[31m\x02", "Bellname",
       "http://x/[31m"},
      {"lone surrogate", std::u16string(u"Half") + char16_t(0xD800),
       std::u16string(u"http://x/") + char16_t(0xDC00), "Half\xEF\xBF\xBD",
       "http://x/\xEF\xBF\xBD"},
  };
}

class DesktopEntryTest : public ::testing::Test {
 protected:
  // The home has to be private before a test writes anything, and the recorder has to exist before
  // a launcher can start it.
  void SetUp() override {
    // With an empty home the paths below would begin at the root of the file system.
    ASSERT_FALSE(home_.path().empty());
    shelltest::UsePrivateHome(env_, home_.path());
    desktop_ = home_.str() + "/Desktop";
    // create_directories returns true only when it made a folder, so this also proves that the
    // desktop starts out absent, and thus empty.
    ASSERT_TRUE(std::filesystem::create_directories(desktop_));
    // Blanks in both the folder and the program name force Exec to quote the program too, not just
    // its argument.
    program_ = home_.str() + "/bin dir/wis plets";
    std::filesystem::create_directories(home_.str() + "/bin dir");
    shelltest::WriteRecorder(program_);
  }

  // Turns a display name into the launcher's path. The text goes in unchanged, so hostile names
  // reach WriteShortcut as part of the link path.
  std::string LinkPath(const std::u16string& name) const {
    return desktop_ + "/" + Utf16ToUtf8(name) + ".desktop";
  }

  // Members are destroyed in reverse order, so env_ goes while the folder of home_ still exists.
  // shell_ is constructed before SetUp has switched to the private home.
  CTempFolder home_;
  CScopedEnv env_;
  std::string desktop_;
  std::string program_;
  CShellLinux shell_;
};

// Reads each launcher back in two stages. ReadEntryValue undoes the escapes of a string value,
// then ParseExec undoes the quoting and the doubled percent signs of Exec. A mistake in either
// layer of the writer shows up as a different argument.
TEST_F(DesktopEntryTest, HostileNamesAndAddressesGiveValidLaunchersThatParseBack) {
  const std::string icon = home_.str() + "/icon-cache/0123.ico";  // need not exist yet
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.label);
    const std::string link = LinkPath(c.name);
    // The name is passed both as the description and within the link path, which is what makes the
    // missing Comment below the right result.
    ASSERT_EQ(shell_.WriteShortcut(Utf8ToUtf16(program_), c.address, c.name, Utf8ToUtf16(link),
                                   Utf8ToUtf16(icon)),
              0);
    const shelltest::CommandResult check = shelltest::ValidateDesktopFile(link);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output, "") << "no warnings either";

    std::string exec;
    ASSERT_TRUE(shelltest::ReadEntryValue(link, "Exec", exec));
    std::vector<std::string> argv;
    ASSERT_TRUE(shelltest::ParseExec(exec, "", argv)) << exec;
    // Comparing the whole vector also catches an address that was split at a blank or a quote,
    // since that would give more than two elements.
    EXPECT_EQ(argv, (std::vector<std::string>{program_, c.expectedAddress})) << exec;

    std::string value;
    ASSERT_TRUE(shelltest::ReadEntryValue(link, "Name", value));
    EXPECT_EQ(value, c.expectedName);
    // The description is the display name here, so the launcher carries no repeated Comment.
    EXPECT_FALSE(shelltest::ReadEntryValue(link, "Comment", value));
    ASSERT_TRUE(shelltest::ReadEntryValue(link, "Icon", value));
    EXPECT_EQ(value, icon);
    ASSERT_TRUE(shelltest::ReadEntryValue(link, "Type", value));
    EXPECT_EQ(value, "Application");

    // Nothing but the one group and its keys: a name or address never adds a line.
    const std::string text = shelltest::ReadFile(link);
    // The header of the first group stands at the very start with no line feed before it, so a
    // match here would be a second group.
    EXPECT_EQ(text.find("\n["), std::string::npos) << text;
    // Seven line ends are the group header and six keys. A raw line feed from a name or an address
    // would make it eight.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7) << text;
  }
}

// Checks the writer against an independent reader, so that a misreading shared by the writer and
// ParseExec cannot pass unnoticed.
TEST_F(DesktopEntryTest, GioStartsTheProgramWithTheAddressAsOneArgument) {
  // The real launcher code of the desktop: GIO reads the file and starts the program.
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.label);
    // The file name, description and icon stay fixed, so only the address varies. Each round
    // overwrites the launcher of the round before.
    const std::string link = desktop_ + "/launch.desktop";
    ASSERT_EQ(shell_.WriteShortcut(Utf8ToUtf16(program_), c.address, u"A launcher",
                                   Utf8ToUtf16(link), u""),
              0);
    // Without this, WaitForRecording could find the record of the previous case and pass before
    // the new program has run. In the first round there is no such file, which remove does not
    // treat as an error.
    std::filesystem::remove(shelltest::RecordPathFor(program_));
    // The result is null if GIO cannot load the launcher or find its program. Otherwise the test
    // owns a reference, which g_object_unref gives back below.
    GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(link.c_str());
    ASSERT_NE(app, nullptr);
    GError* error = nullptr;
    // The call returns once the program is started and does not wait for it to end, so the
    // arguments have to be awaited separately.
    const gboolean launched = g_app_info_launch(G_APP_INFO(app), nullptr, nullptr, &error);
    EXPECT_TRUE(launched) << (error != nullptr ? error->message : "");
    // This frees the error, so its message has to be read before this line.
    g_clear_error(&error);
    g_object_unref(app);
    shelltest::Recording recording;
    ASSERT_TRUE(shelltest::WaitForRecording(program_, recording));
    EXPECT_EQ(recording.arguments, std::vector<std::string>{c.expectedAddress});
  }
}

TEST_F(DesktopEntryTest, LauncherIsExecutableAndCarriesDescriptionAndNoEmptyArgument) {
  const std::string link = LinkPath(u"My Site");
  ASSERT_EQ(
      shell_.WriteShortcut(Utf8ToUtf16(program_), u"", u"Opens my site", Utf8ToUtf16(link), u""),
      0);
  struct stat info;
  ASSERT_EQ(::stat(link.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits: a regular file reports 0100755,
  // and 0100755 & 07777 is 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  std::string value;
  ASSERT_TRUE(shelltest::ReadEntryValue(link, "Comment", value));
  // This description differs from the name in the link path, "My Site", so it is written as a
  // Comment.
  EXPECT_EQ(value, "Opens my site");
  EXPECT_FALSE(shelltest::ReadEntryValue(link, "Icon", value)) << "no icon given, none written";
  ASSERT_TRUE(shelltest::ReadEntryValue(link, "Exec", value));
  std::vector<std::string> argv;
  ASSERT_TRUE(shelltest::ParseExec(value, "", argv));
  // Empty arguments start the program alone, as LaunchSelf does, not with an empty argument.
  EXPECT_EQ(argv, std::vector<std::string>{program_});
  EXPECT_EQ(shelltest::ValidateDesktopFile(link).exitCode, 0);
}

// A desktop starts launchers from a folder of its own choosing and looks up a bare program name in
// PATH, so the target must be anchored when the launcher is written.
TEST_F(DesktopEntryTest, RelativeTargetIsMadeAbsolute) {
  const std::string link = LinkPath(u"Relative");
  ASSERT_EQ(shell_.WriteShortcut(u"wisplets", u"http://a/", u"x", Utf8ToUtf16(link), u""), 0);
  std::string exec;
  ASSERT_TRUE(shelltest::ReadEntryValue(link, "Exec", exec));
  std::vector<std::string> argv;
  ASSERT_TRUE(shelltest::ParseExec(exec, "", argv));
  // Stops the test before argv[0] is read from an empty vector.
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0], std::filesystem::current_path().string() + "/wisplets");
}

TEST_F(DesktopEntryTest, ExistingLauncherIsReplacedWhole) {
  const std::string link = LinkPath(u"Site");
  ASSERT_EQ(
      shell_.WriteShortcut(Utf8ToUtf16(program_), u"http://old/", u"Site", Utf8ToUtf16(link), u""),
      0);
  ASSERT_EQ(
      shell_.WriteShortcut(Utf8ToUtf16(program_), u"http://new/", u"Site", Utf8ToUtf16(link), u""),
      0);
  std::string exec;
  ASSERT_TRUE(shelltest::ReadEntryValue(link, "Exec", exec));
  EXPECT_EQ(exec.find("old"), std::string::npos);
  // The raw Exec text can be searched because this address holds no character that either layer of
  // escaping changes.
  EXPECT_NE(exec.find("http://new/"), std::string::npos);
  // The temporary file of the write is gone.
  EXPECT_EQ(shelltest::ListFolder(desktop_), std::vector<std::string>{"Site.desktop"});
}

// The table separates two kinds of refusal: kInvalidArgument for a path whose text alone rules it
// out, and kFailed for a well-formed path that the file system cannot serve.
TEST_F(DesktopEntryTest, RefusedLinkPathsWriteNothing) {
  struct Case {
    const char* label;
    std::u16string linkPath;
    long expected;
  };
  const std::u16string desktop = Utf8ToUtf16(desktop_);
  // The NUL row gives its length, 19, because the literal would otherwise end after "/a". A writer
  // that cut the path at the NUL would leave a file named "a" on the desktop.
  const std::vector<Case> cases = {
      {"empty path", u"", CShellLinux::kInvalidArgument},
      {"folder with trailing slash", desktop + u"/", CShellLinux::kInvalidArgument},
      {"dot", desktop + u"/.", CShellLinux::kInvalidArgument},
      {"dot dot", desktop + u"/..", CShellLinux::kInvalidArgument},
      {"NUL inside", desktop + std::u16string(u"/a\0/../../x.desktop", 19),
       CShellLinux::kInvalidArgument},
      {"missing folder", desktop + u"/no such folder/x.desktop", CShellLinux::kFailed},
      {"folder in the way", desktop + u"/taken.desktop", CShellLinux::kFailed},
  };
  // This folder must exist before the loop: it blocks the last row, and it is the one entry that
  // the listing after each case may show.
  ASSERT_TRUE(std::filesystem::create_directory(desktop_ + "/taken.desktop"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(shell_.WriteShortcut(Utf8ToUtf16(program_), u"http://a/", u"x", c.linkPath, u""),
              c.expected);
    EXPECT_EQ(shelltest::ListFolder(desktop_), std::vector<std::string>{"taken.desktop"});
  }
  // The link path is fine here, so the refusal comes from the empty target alone, and it is
  // kFailed rather than kInvalidArgument.
  EXPECT_EQ(
      shell_.WriteShortcut(u"", u"http://a/", u"x", Utf8ToUtf16(desktop_ + "/e.desktop"), u""),
      CShellLinux::kFailed)
      << "no target";
}

TEST(DesktopEntryWriterTest, InvalidUtf8BecomesReplacementCharacters) {
  CTempFolder folder;
  CDesktopEntryWriter entry;
  entry.AddGroup("Desktop Entry");
  entry.AddString("Type", "Application");
  // C3 opens a two-byte sequence but "(" cannot continue it, so C3 alone is replaced and "("
  // stays. FF and FE are replaced one by one, and the cut sequence E2 82 becomes a single U+FFFD,
  // four in all.
  entry.AddLocaleString("Name", "Bad \xC3( \xFF\xFE end \xE2\x82");
  entry.AddExec({"/bin/true", "a\xF0\x9F\x98 b\xC0\xAF"}, ExecFieldCode::None);
  const std::string path = folder.str() + "/bad.desktop";
  shelltest::WriteFile(path, entry.Text());
  // Because the length is passed, g_utf8_validate also rejects a NUL byte inside the text instead
  // of stopping there.
  EXPECT_TRUE(
      g_utf8_validate(entry.Text().data(), static_cast<gssize>(entry.Text().size()), nullptr));
  const shelltest::CommandResult check = shelltest::ValidateDesktopFile(path);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::string value;
  ASSERT_TRUE(shelltest::ReadEntryValue(path, "Name", value));
  EXPECT_EQ(value, "Bad \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD");
  ASSERT_TRUE(shelltest::ReadEntryValue(path, "Exec", value));
  std::vector<std::string> argv;
  ASSERT_TRUE(shelltest::ParseExec(value, "", argv));
  // A cut four-byte sequence and an overlong "/" (C0 AF) each become one U+FFFD; the overlong
  // form must not come back as "/".
  EXPECT_EQ(argv, (std::vector<std::string>{"/bin/true", "a\xEF\xBF\xBD b\xEF\xBF\xBD"}));
}

// Both helpers get the raw input, so the columns show each layer by itself and not the two chained
// as in a finished Exec line.
TEST(DesktopEntryWriterTest, EscapingHelpers) {
  struct Case {
    std::string input;
    std::string exec;
    std::string value;
  };
  // An empty argument becomes a quoted pair so that it is not lost. 50% is doubled to 50%% without
  // quotes. Line ends stay raw inside the Exec quotes, as turning them into \n is the task of the
  // value layer, which also writes blanks at either end as \s but keeps inner ones.
  const std::vector<Case> cases = {
      {"/usr/bin/wisplets", "/usr/bin/wisplets", "/usr/bin/wisplets"},
      {"", "\"\"", ""},
      {"a b", "\"a b\"", "a b"},
      {"50%", "50%%", "50%"},
      {"a\"b`c$d\\e", "\"a\\\"b\\`c\\$d\\\\e\"", "a\"b`c$d\\\\e"},
      {" x ", "\" x \"", "\\sx\\s"},
      {"l\nt\tr\r", "\"l\nt\tr\r\"", "l\\nt\\tr\\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(CDesktopEntryWriter::EscapeExecArgument(c.input), c.exec);
    EXPECT_EQ(CDesktopEntryWriter::EscapeStringValue(c.input), c.value);
  }
}

// A refused key is dropped alone, while a refused group takes the keys after it along. Otherwise
// Exec=evil would land in the Desktop Entry group that was open before. List items each end with a
// semicolon, so one inside an item needs a backslash.
TEST(DesktopEntryWriterTest, ListsEscapeTheirSeparatorAndBadGroupsDropTheirKeys) {
  CDesktopEntryWriter entry;
  entry.AddGroup("Desktop Entry");
  entry.AddStringList("Categories", {"Network", "Web;Browser"});
  entry.AddString("bad key", "x");
  entry.AddGroup("Evil]\n[Desktop Entry");
  entry.AddString("Exec", "evil");
  EXPECT_EQ(entry.Text(), "[Desktop Entry]\nCategories=Network;Web\\;Browser;\n");
}

}  // namespace
}  // namespace wisplets
