// The programs run as processes: the jobs that end without a window, and the conventions of
// a Linux command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "ProgramRunner.h"
#include "ShellTestSupport.h"

namespace wisplets::testing {
namespace {

using shelltest::Exists;
using shelltest::ReadFile;

constexpr char kAppKey[] = "HKCU\\Software\\Veltrix\\Wisplets";

TEST(ProgramTest, HelpAndVersionAreTheOnlyArgument) {
  CProgramHome home;
  const ProgramResult version = home.Run("wisplets", {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "1.92b\n");
  const ProgramResult help = home.Run("wisplets", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: wisplets"), std::string::npos);
  // Only alone are they options: otherwise they belong to an address, and no Wisplet key
  // named after "--help" is written by the help text.
  EXPECT_EQ(home.Reg({"query", std::string(kAppKey) + "\\Wisplets"}).exitCode, 1);
}

// The window libraries come with the window module, which only a process that opens windows
// loads: a job without a window pays nothing for them. The dynamic loader names every library
// it opens (LD_DEBUG=files), so the test sees what the process really loaded.
TEST(ProgramTest, JobsWithoutAWindowLoadNoWindowLibrary) {
  CLoopbackServer server;
  ASSERT_TRUE(server.running());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"},
                                             {"--help"},
                                             {"-RegServer"},
                                             {"-UnregServer"},
                                             {"-install"},
                                             {"-uninstall"},
                                             {"-startup"}}) {
    CProgramHome home;
    home.env["WISPLETS_SERVICE_HOST"] = server.HostAndPort();
    home.env["LD_DEBUG"] = "files";
    const ProgramResult run = home.Run("wisplets", args);
    const std::string name = args.empty() ? "(no argument)" : args[0];
    EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.err.substr(0, 2000);
    // The loader's report is there at all: libc is always opened.
    EXPECT_NE(run.err.find("libc.so"), std::string::npos) << name;
    for (const char* library : {"libgtk-3", "libwebkit2gtk", "libwisplets-ui"}) {
      EXPECT_EQ(run.err.find(library), std::string::npos) << name << " loaded " << library;
    }
  }
}

// Without a display that opens, the jobs that need a window fail with the reason and status 1,
// so that a launcher or a script does not take them for success; the jobs without a window do
// their work as ever, and the start-up job, which opens what it can, still ends with 0.
TEST(ProgramTest, ADisplayThatCannotBeOpenedFailsOnlyTheWindowJobs) {
  CLoopbackServer server;
  ASSERT_TRUE(server.running());
  struct Case {
    std::vector<std::string> args;
    int status;
    bool saysNoDisplay;
  };
  const std::vector<Case> cases = {
      {{}, 1, true},
      {{"http://127.0.0.1:1/"}, 1, true},
      {{"wisplets://example.invalid/"}, 1, true},
      {{"-startup"}, 0, true},
      {{"-install"}, 0, false},
      {{"-uninstall"}, 0, false},
      {{"-RegServer"}, 0, false},
      {{"-UnregServer"}, 0, false},
      {{"--version"}, 0, false},
  };
  // Unset, and set to a display no server answers.
  for (const char* display : {"", ":917"}) {
    for (const Case& c : cases) {
      CProgramHome home;
      home.env["WISPLETS_SERVICE_HOST"] = server.HostAndPort();
      if (*display) home.env["DISPLAY"] = display;
      const std::string key = std::string(kAppKey) + "\\Wisplets\\site";
      ASSERT_EQ(home.Reg({"add", key, "/v", "url", "/d", "http://127.0.0.1:1/"}).exitCode, 0);
      ASSERT_EQ(home.Reg({"add", key, "/v", "startup", "/d", "YES"}).exitCode, 0);
      home.env["LD_DEBUG"] = "files";
      const ProgramResult run = home.Run("wisplets", c.args);
      const std::string name =
          (c.args.empty() ? "(no argument)" : c.args[0]) + " DISPLAY=" + display;
      EXPECT_EQ(run.exitCode, c.status) << name << "\n" << run.err.substr(0, 2000);
      EXPECT_EQ(run.err.find("cannot open the X display") != std::string::npos, c.saysNoDisplay)
          << name;
      // Nothing to show: the window module stays unloaded, whatever the job.
      if (!*display) {
        EXPECT_EQ(run.err.find("libwisplets-ui"), std::string::npos) << name;
      }
    }
  }
}

TEST(ProgramTest, RegisterWritesValidEntriesAndUnregisterRemovesThem) {
  CProgramHome home;
  const ProgramResult reg = home.Run("wisplets", {"-RegServer"});
  ASSERT_EQ(reg.exitCode, 0) << reg.err;
  EXPECT_FALSE(reg.out.empty()) << "says what it wrote";
  const std::string entry = home.dataHome() + "/applications/wisplets.desktop";
  const std::string autostart = home.configHome() + "/autostart/wisplets-startup.desktop";
  ASSERT_TRUE(Exists(entry));
  ASSERT_TRUE(Exists(autostart));
  EXPECT_NE(ReadFile(entry).find("x-scheme-handler/wisplets"), std::string::npos);
  EXPECT_NE(ReadFile(autostart).find("-startup"), std::string::npos);
  EXPECT_NE(ReadFile(home.configHome() + "/mimeapps.list")
                .find("x-scheme-handler/wisplets=wisplets.desktop"),
            std::string::npos);
  for (const std::string& file : {entry, autostart}) {
    const ProgramResult check = home.RunCommand({"desktop-file-validate", file});
    EXPECT_EQ(check.exitCode, 0) << file << "\n" << check.out << check.err;
  }

  // The switch character and the word ignore case; "/" works as well as "-".
  const ProgramResult unreg = home.Run("wisplets", {"/unregserver"});
  ASSERT_EQ(unreg.exitCode, 0) << unreg.err;
  EXPECT_FALSE(Exists(entry));
  EXPECT_FALSE(Exists(autostart));
  EXPECT_EQ(ReadFile(home.configHome() + "/mimeapps.list").find("wisplets.desktop"),
            std::string::npos);
}

TEST(ProgramTest, RegisterFailsWhenAFileCannotBeWritten) {
  CProgramHome home;
  // A regular file where the applications folder should be: nothing can be written there,
  // even by root.
  std::ofstream(home.dataHome() + "/applications") << "not a folder";
  const ProgramResult reg = home.Run("wisplets", {"-RegServer"});
  EXPECT_NE(reg.exitCode, 0);
}

TEST(ProgramTest, InstallCreatesTheMachineIdAndUninstallKeepsIt) {
  CProgramHome home;
  EXPECT_EQ(home.Run("wisplets", {"-uninstall"}).exitCode, 0);
  EXPECT_EQ(home.Reg({"query", kAppKey, "/v", "magic"}).exitCode, 1) << "uninstall makes no id";
  EXPECT_EQ(home.Run("wisplets", {"-install"}).exitCode, 0);
  const ProgramResult magic = home.Reg({"query", kAppKey, "/v", "magic"});
  ASSERT_EQ(magic.exitCode, 0);
  EXPECT_NE(magic.out.find("REG_SZ    {"), std::string::npos) << magic.out;
  EXPECT_EQ(home.Run("wisplets", {"-install"}).exitCode, 0);
  EXPECT_EQ(home.Reg({"query", kAppKey, "/v", "magic"}).out, magic.out) << "kept";
}

// A web page can hand the program any wisplets:// link; a command word inside it is part of
// the address and runs nothing.
TEST(ProgramTest, CommandWordsInsideALinkRunNothing) {
  CLoopbackServer server;
  ASSERT_TRUE(server.running());
  CProgramHome home;
  home.env["WISPLETS_SERVICE_HOST"] = server.HostAndPort();
  ASSERT_EQ(home.Run("wisplets", {"-RegServer"}).exitCode, 0);
  const std::string entry = home.dataHome() + "/applications/wisplets.desktop";
  ASSERT_TRUE(Exists(entry));
  for (const char* link :
       {"wisplets://example.invalid/UnregServer", "wisplets://example.invalid/x-install",
        "wisplets://example.invalid/?-startup", "wisplets://example.invalid/Embedding",
        "http://a.b/ -unregserver"}) {
    // No display here: a Wisplet job fails at once, a command would have run.
    const ProgramResult run = home.Run("wisplets", {link});
    EXPECT_EQ(run.exitCode, 1) << link << "\n" << run.err;
    EXPECT_NE(run.err.find("display"), std::string::npos) << link << "\n" << run.err;
  }
  EXPECT_TRUE(Exists(entry)) << "a link unregistered the program";
  for (const LoggedRequest& request : server.requests()) {
    EXPECT_EQ(request.target.find("onoff.php"), std::string::npos) << request.target;
  }
}

// A local file too large for an extension file opens nothing at all: not even a plain site,
// whose file address would load the whole file into the view.
TEST(ProgramTest, AHugeLocalFileOpensNothing) {
  CProgramHome home;
  const std::string huge = home.home() + "/huge.wsp";
  std::ofstream(huge).flush();
  std::error_code error;
  std::filesystem::resize_file(huge, 8ull << 30, error);  // 8 GiB without a block on disk
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();
  const ProgramResult run = home.Run("wisplets", {huge});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("more than 64 MiB"), std::string::npos) << run.err;
  EXPECT_EQ(home.Reg({"query", std::string(kAppKey) + "\\Wisplets"}).exitCode, 1)
      << "no Wisplet was stored";
}

TEST(ProgramTest, StartupWithoutWispletsEndsAtOnce) {
  CProgramHome home;
  EXPECT_EQ(home.Run("wisplets", {"-startup"}).exitCode, 0);
}

TEST(ProgramTest, StartupWithAnUnusableStoreStillEnds) {
  CProgramHome home;
  // The store file is no database.
  std::filesystem::create_directories(home.configHome() + "/Veltrix/Wisplets");
  std::ofstream(home.configHome() + "/Veltrix/Wisplets/store.sqlite3") << std::string(4096, 'x');
  EXPECT_EQ(home.Run("wisplets", {"-startup"}).exitCode, 0);
  EXPECT_EQ(home.Run("wisplets", {"-install"}).exitCode, 0);
}

}  // namespace
}  // namespace wisplets::testing
