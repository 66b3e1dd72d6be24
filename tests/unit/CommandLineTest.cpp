#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace wisplets {
namespace {

struct ScanCase {
  const char16_t* commandLine;
  Job job;
};

class CommandScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CommandScanTest, FindsTheJob) {
  EXPECT_EQ(ScanCommandLine(GetParam().commandLine), GetParam().job) << "command line index";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandScanTest,
    ::testing::Values(
        ScanCase{u"C:\\p\\wisplets.exe /RegServer", Job::Register},
        ScanCase{u"C:\\p\\wisplets.exe -regserver", Job::Register},
        ScanCase{u"C:\\p\\wisplets.exe -REGSERVER", Job::Register},
        ScanCase{u"\"C:\\my apps\\wisplets.exe\" /startup", Job::Startup},
        // Only the last argument counts: trailing text stops the command.
        ScanCase{u"C:\\p\\wisplets.exe -RegServer now", Job::Interactive},
        // Blanks after the last argument end it and are no argument.
        ScanCase{u"C:\\p\\wisplets.exe -RegServer ", Job::Register},
        ScanCase{u"C:\\p\\wisplets.exe x -RegServer", Job::Register},
        ScanCase{u"C:\\p\\wisplets.exe -UnregServer", Job::Unregister},
        ScanCase{u"C:\\p\\wisplets.exe /Automation", Job::Automation},
        ScanCase{u"C:\\p\\wisplets.exe -Embedding", Job::Automation},
        ScanCase{u"C:\\p\\wisplets.exe -install", Job::InstallPing},
        ScanCase{u"C:\\p\\wisplets.exe -install x", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe /uninstall", Job::UninstallPing},
        ScanCase{u"C:\\p\\wisplets.exe -startup", Job::Startup},
        // A word inside an address or a link is part of the address: any web page
        // can hand the program such a link.
        ScanCase{u"C:\\p\\wisplets.exe http://example.com/install", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe http://example.com/a-startup", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe wisplets://example.invalid/UnregServer", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe wisplets://example.invalid/x-install", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe wisplets://example.invalid/?-startup", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe wisplets://example.invalid/Embedding", Job::Interactive},
        // A quoted token is an address, even when it ends in a command word.
        ScanCase{u"C:\\p\\wisplets.exe \"http://a.b/ -startup\"", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe \"/startup\"", Job::Interactive},
        ScanCase{u"/usr/bin/wisplets x-/startup", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe --startup", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe", Job::Interactive},
        ScanCase{u"C:\\p\\wisplets.exe    ", Job::Interactive}, ScanCase{u"", Job::Interactive},
        ScanCase{u"-", Job::Interactive}, ScanCase{u"/", Job::Interactive},
        // The program's own path is no argument.
        ScanCase{u"/opt/a/startup", Job::Interactive}, ScanCase{u"-startup", Job::Interactive},
        ScanCase{u"wisplets -\u00e9startup", Job::Interactive}));

TEST(CommandScanTest, HugeLineWithoutCommand) {
  std::u16string line = u"/usr/bin/wisplets ";
  line.append(200000, u'-');
  EXPECT_EQ(ScanCommandLine(line), Job::Interactive);
  line += u" -install";
  EXPECT_EQ(ScanCommandLine(line), Job::InstallPing);
}

TEST(CommandScanTest, NulInsideTheLineIsPartOfTheArgument) {
  EXPECT_EQ(ScanCommandLine(std::u16string(u"w -install\0x", 12)), Job::Interactive);
}

// The Linux entry point hands over its last argument exactly as the caller gave it.
struct ArgumentCase {
  const char16_t* argument;
  Job job;
};

class ArgumentJobTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentJobTest, NamesTheJobOnlyWhenItIsTheWholeArgument) {
  EXPECT_EQ(JobOfArgument(GetParam().argument), GetParam().job);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentJobTest,
    ::testing::Values(
        ArgumentCase{u"-RegServer", Job::Register}, ArgumentCase{u"/unregserver", Job::Unregister},
        ArgumentCase{u"-STARTUP", Job::Startup}, ArgumentCase{u"-install", Job::InstallPing},
        ArgumentCase{u"-uninstall", Job::UninstallPing},
        ArgumentCase{u"-Embedding", Job::Automation},
        // An argument holding blanks is one argument: no command.
        ArgumentCase{u"http://a.b/ -startup", Job::Interactive},
        ArgumentCase{u"-startup ", Job::Interactive},
        ArgumentCase{u"wisplets://example.invalid/UnregServer", Job::Interactive},
        ArgumentCase{u"--startup", Job::Interactive}, ArgumentCase{u"startup", Job::Interactive},
        ArgumentCase{u"-", Job::Interactive}, ArgumentCase{u"", Job::Interactive}));

TEST(LastArgumentTest, TokensOutsideQuotes) {
  EXPECT_EQ(LastCommandLineArgument(u"\"C:\\a b\\w.exe\" x \"y z\""), u"\"y z\"");
  EXPECT_EQ(LastCommandLineArgument(u"w.exe\t-startup\t"), u"-startup");
  EXPECT_EQ(LastCommandLineArgument(u"\"C:\\a b\\w.exe\""), u"");
  EXPECT_EQ(LastCommandLineArgument(u"w.exe \"unclosed -startup"), u"\"unclosed -startup");
}

struct AddressCase {
  const char16_t* commandLine;
  const char16_t* address;
};

class WindowsAddressRuleTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WindowsAddressRuleTest, TakesTextAfterTheBlankBehindExe) {
  const std::u16string line = GetParam().commandLine;
  EXPECT_EQ(AddressFromCommandLine(line, FindExeAnchor(line)), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowsAddressRuleTest,
    ::testing::Values(AddressCase{u"\"C:\\p\\wisplets.exe\" \"http://a.b/c d\"", u"http://a.b/c d"},
                      AddressCase{u"C:\\p\\wisplets.exe http://a.b/c d", u"http://a.b/c d"},
                      AddressCase{u"C:\\p\\wisplets.exe  x", u" x"},
                      AddressCase{u"C:\\my apps\\wisplets.exe x", u"x"},
                      // Capitals: ".exe" is looked for with case, so the address is empty.
                      AddressCase{u"C:\\P\\WISPLETS.EXE http://a.b/", u""},
                      AddressCase{u"C:\\p\\wisplets.exe", u""},
                      AddressCase{u"C:\\p\\wisplets.exe ", u""},
                      AddressCase{u"C:\\p\\wisplets.exe \"\"", u""},
                      AddressCase{u".exe x", u""},  // found at index 0
                      AddressCase{u"wisplets x", u""}));

TEST(LinuxAddressRuleTest, AnchorsAtTheEndOfTheProgramPath) {
  const std::u16string program = u"/home/a b/wisplets";
  EXPECT_EQ(AddressFromCommandLine(program + u" http://x/\"q\"", program.size()), u"http://x/q");
  EXPECT_EQ(AddressFromCommandLine(program, program.size()), u"");
  EXPECT_EQ(AddressFromCommandLine(u" x", 0), u"");
  EXPECT_EQ(AddressFromCommandLine(u"p x", 99), u"");
}

TEST(ProcessCommandLineTest, GetCommandLineAddressUsesTheStoredLine) {
  SetProcessCommandLine(u"/bin/wisplets http://a.b/", 13);
  EXPECT_EQ(GetCommandLineAddress(), u"http://a.b/");
  SetProcessCommandLine(u"", std::u16string::npos);
  EXPECT_EQ(GetCommandLineAddress(), u"");
}

}  // namespace
}  // namespace wisplets
