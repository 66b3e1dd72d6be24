// The programs run as processes: the jobs that end without a window, and the conventions of
// a Linux command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
