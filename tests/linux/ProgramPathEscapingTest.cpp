// The program registers itself from wherever it was installed: its own path goes into the Exec
// lines of its desktop entry and its log-on entry, and any folder name must come back out of
// them exactly, the way desktops read them (desktop-file-validate, then GIO loading and
// launching the entries). A path that no entry can name fails the registration loudly.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "ShellTestSupport.h"

namespace wisplets::testing {
namespace {

// Copies the built program into `folder` (below the home) and returns the copy's path.
std::string InstallCopy(const CProgramHome& home, const std::string& folder) {
  const std::string target = home.home() + "/" + folder;
  std::filesystem::create_directories(target);
  const std::string program = target + "/wisplets";
  std::filesystem::copy_file(WISPLETS_BIN_DIR "/wisplets", program,
                             std::filesystem::copy_options::overwrite_existing);
  return program;
}

// Launches a desktop entry through GIO, as a desktop does, with `uri` when it is not empty.
bool LaunchThroughGio(const std::string& entry, const std::string& uri, std::string& failure) {
  GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(entry.c_str());
  if (app == nullptr) {
    failure = "GIO refuses the entry";
    return false;
  }
  GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched =
      g_app_info_launch_uris(G_APP_INFO(app), uri.empty() ? nullptr : &uris, nullptr, &error);
  if (!launched) failure = error != nullptr ? error->message : "no launch";
  g_clear_error(&error);
  g_object_unref(app);
  return launched != FALSE;
}

TEST(ProgramPathEscapingTest, EntriesOfAProgramInAHostileFolderStartExactlyThatProgram) {
  struct Case {
    const char* label;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"plain", "opt/wisplets/bin"},
      {"percent", "100% sure"},
      {"field codes", "a %u %f %% b"},
      {"blanks and quotes", "my \"apps\" and 'tools'"},
      {"shell characters", "$HOME `id` $(id) ; & | < > * ? # ~"},
      {"backslashes", "back\\slash\\\\ and \\\" end\\"},
      {"everything", "x 50%% \"q\" 'a' $y \\ %u"},
      {"non-ASCII", "Programme \xC3\xBC \xE5\x90\x8D 100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CProgramHome home;
    shelltest::CScopedEnv session;
    shelltest::UsePrivateHome(session, home.home());
    const std::string program = InstallCopy(home, c.folder);

    const ProgramResult reg = home.RunCommand({program, "-RegServer"});
    ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;
    const std::string entry = home.dataHome() + "/applications/wisplets.desktop";
    const std::string autostart = home.configHome() + "/autostart/wisplets-startup.desktop";
    for (const std::string& file : {entry, autostart}) {
      const shelltest::CommandResult check = shelltest::ValidateDesktopFile(file);
      EXPECT_EQ(check.exitCode, 0) << file << "\n" << check.output;
      EXPECT_EQ(check.output, "") << file;
    }

    // The entries must start the very file that registered: a recorder takes its place and
    // writes down how it was started (it runs only when its own path was the one executed).
    shelltest::WriteRecorder(program);
    const struct {
      std::string entry;
      std::string uri;
      std::vector<std::string> arguments;
    } launches[] = {
        {entry, "wisplets://example.test/a b%20c", {"wisplets://example.test/a b%20c"}},
        {autostart, "", {"-startup"}},
    };
    for (const auto& launch : launches) {
      SCOPED_TRACE(launch.entry);
      std::filesystem::remove(shelltest::RecordPathFor(program));
      std::string failure;
      ASSERT_TRUE(LaunchThroughGio(launch.entry, launch.uri, failure)) << failure;
      shelltest::Recording recording;
      ASSERT_TRUE(shelltest::WaitForRecording(program, recording));
      EXPECT_EQ(recording.arguments, launch.arguments);
    }
  }
}

TEST(ProgramPathEscapingTest, AProgramPathNoEntryCanNameFailsTheRegistration) {
  // A folder name that is not UTF-8: the program's path comes out of it with U+FFFD in place
  // of the byte, which names no file, so an entry written with it would start nothing.
  CProgramHome home;
  const std::string program = InstallCopy(home, "bad \xFF name");
  const ProgramResult reg = home.RunCommand({program, "-RegServer"});
  EXPECT_NE(reg.exitCode, 0);
  EXPECT_NE((reg.out + reg.err).find("Could not register"), std::string::npos)
      << reg.out << reg.err;
  EXPECT_FALSE(shelltest::Exists(home.dataHome() + "/applications/wisplets.desktop"));
  EXPECT_FALSE(shelltest::Exists(home.configHome() + "/autostart/wisplets-startup.desktop"));
}

}  // namespace
}  // namespace wisplets::testing
