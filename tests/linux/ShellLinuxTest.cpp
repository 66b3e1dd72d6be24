// Starting this program again and opening addresses: real processes, observed through a
// stand-in program that records how it was started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "linux/system/ShellLinux.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

using shelltest::CScopedEnv;
using shelltest::CTempFolder;

class LaunchSelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    program_ = folder_.str() + "/wisplets";
    shelltest::WriteRecorder(program_);
  }

  CTempFolder folder_;
  std::string program_;
};

TEST_F(LaunchSelfTest, ParametersArriveAsOneArgumentInANewSessionAndTheChildIsReaped) {
  const std::vector<std::u16string> cases = {
      u"http://example.com/",
      u"http://x/a b  c",  // blanks, doubled ones too
      u"x\"y'z $HOME `id` $(id); rm -rf ~ | cat & \\",
      u"line\nfeed\ttab",
      u"-startup",
      u"Ünïcödé 😀",
  };
  for (const std::u16string& parameters : cases) {
    SCOPED_TRACE(Utf16ToUtf8(parameters));
    std::filesystem::remove(shelltest::RecordPathFor(program_));
    CShellLinux shell(Utf8ToUtf16(program_));
    ASSERT_TRUE(shell.LaunchSelf(parameters));
    shelltest::Recording recording;
    ASSERT_TRUE(shelltest::WaitForRecording(program_, recording));
    EXPECT_EQ(recording.arguments, std::vector<std::string>{Utf16ToUtf8(parameters)});
    // Its own session: the child leads it, apart from this process and its terminal.
    EXPECT_EQ(recording.session, recording.pid);
    EXPECT_NE(recording.session, ::getsid(0));
    // Once the child has ended nothing of it is left, not even a zombie.
    EXPECT_TRUE(shelltest::WaitUntilGone(recording.pid));
  }
}

TEST_F(LaunchSelfTest, EmptyParametersStartTheProgramWithoutArguments) {
  CShellLinux shell(Utf8ToUtf16(program_));
  ASSERT_TRUE(shell.LaunchSelf(u""));
  shelltest::Recording recording;
  ASSERT_TRUE(shelltest::WaitForRecording(program_, recording));
  EXPECT_TRUE(recording.arguments.empty());
}

TEST_F(LaunchSelfTest, RefusesWhatCannotStart) {
  // A NUL would cut the address short and open another one.
  CShellLinux shell(Utf8ToUtf16(program_));
  EXPECT_FALSE(shell.LaunchSelf(std::u16string(u"http://a/\0b", 11)));
  CShellLinux missing(Utf8ToUtf16(folder_.str() + "/no such program"));
  EXPECT_FALSE(missing.LaunchSelf(u"http://a/"));
  std::filesystem::permissions(program_,
                               std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::remove);
  EXPECT_FALSE(shell.LaunchSelf(u"http://a/")) << "not executable";
  EXPECT_FALSE(shelltest::Exists(shelltest::RecordPathFor(program_)));
}

TEST(LaunchSelfOwnProgramTest, StartsThisProgramByDefault) {
  // This test program itself is started; the filter selects no test, so it only starts and
  // ends.
  CShellLinux shell;
  EXPECT_TRUE(shell.LaunchSelf(u"--gtest_filter=NoTestIsNamedLikeThis"));
}

TEST(OpenAddressTest, OnlyWebAndMailAddressesAreHandedOn) {
  struct Case {
    std::u16string address;
    bool openable;
  };
  const std::vector<Case> cases = {
      {u"http://example.com/", true},
      {u"HTTPS://example.com/a b", true},
      {u"MailTo:someone@example.com", true},
      {u"file:///etc/passwd", false},
      {u"javascript:alert(1)", false},
      {u"wisplets://example.com/x.wsp", false},
      {u"ftp://example.com/", false},
      {u"data:text/html,<b>x</b>", false},
      {u"/etc/passwd", false},
      {u"example.com", false},
      {u"", false},
      {u" http://example.com/", false},
      {u"http\n://x", false},
      {u"http://example.com/\nsecond", false},
      {std::u16string(u"http://a/\0b", 11), false},
      {u"httpx://example.com/", false},
  };
  CShellLinux shell;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.address));
    EXPECT_EQ(CShellLinux::IsOpenableAddress(c.address), c.openable);
    if (!c.openable) {
      EXPECT_FALSE(shell.OpenAddress(c.address));
    }
  }
}

// Sets up a private home with a recording "browser" as the default handler of http, opens
// `address` and ends the process: 0 only when the browser got exactly the address.
[[noreturn]] void OpenAddressWithRecordingBrowser(const std::string& address) {
  CTempFolder home;
  CScopedEnv env;
  shelltest::UsePrivateHome(env, home.path());
  env.Set("XDG_DATA_DIRS", home.str() + "/system-data");
  env.Set("XDG_CONFIG_DIRS", home.str() + "/system-config");
  const std::string applications = home.str() + "/.local/share/applications";
  std::filesystem::create_directories(applications);
  std::filesystem::create_directories(home.str() + "/.config");
  const std::string browser = home.str() + "/browser";
  shelltest::WriteRecorder(browser);
  shelltest::WriteFile(applications + "/recorder.desktop",
                       "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + browser +
                           " %u\nMimeType=x-scheme-handler/http;\n");
  shelltest::WriteFile(home.str() + "/.config/mimeapps.list",
                       "[Default Applications]\nx-scheme-handler/http=recorder.desktop;\n");
  int code = 0;
  shelltest::Recording recording;
  if (!CShellLinux().OpenAddress(Utf8ToUtf16(address))) {
    code = 2;
  } else if (!shelltest::WaitForRecording(browser, recording)) {
    code = 3;
  } else if (recording.arguments != std::vector<std::string>{address}) {
    code = 4;
  }
  std::error_code error;
  std::filesystem::remove_all(home.path(), error);
  std::_Exit(code);
}

// GIO reads the user's folders once per process, so the check runs in a fresh process of this
// test program: a death test in the "threadsafe" style re-runs this test there.
TEST(OpenAddressTest, WebAddressReachesTheDefaultBrowser) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenAddressWithRecordingBrowser("http://example.test/a b?c=d&e=$HOME"),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace wisplets
