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
    ::testing::Values(ScanCase{u"C:\\p\\wisplets.exe /RegServer", Job::Register},
                      ScanCase{u"C:\\p\\wisplets.exe -regserver", Job::Register},
                      ScanCase{u"C:\\p\\wisplets.exe -REGSERVER", Job::Register},
                      // The token runs to the end of the line: trailing text stops the command.
                      ScanCase{u"C:\\p\\wisplets.exe -RegServer now", Job::Interactive},
                      ScanCase{u"C:\\p\\wisplets.exe -RegServer ", Job::Interactive},
                      ScanCase{u"C:\\p\\wisplets.exe -UnregServer", Job::Unregister},
                      ScanCase{u"C:\\p\\wisplets.exe /Automation", Job::Automation},
                      ScanCase{u"C:\\p\\wisplets.exe -Embedding", Job::Automation},
                      ScanCase{u"C:\\p\\wisplets.exe -install", Job::InstallPing},
                      ScanCase{u"C:\\p\\wisplets.exe -install x", Job::Interactive},
                      ScanCase{u"C:\\p\\wisplets.exe /uninstall", Job::UninstallPing},
                      ScanCase{u"C:\\p\\wisplets.exe -startup", Job::Startup},
                      // Any switch character starts a candidate, also inside an address.
                      ScanCase{u"C:\\p\\wisplets.exe http://example.com/install", Job::InstallPing},
                      ScanCase{u"C:\\p\\wisplets.exe http://example.com/a-startup", Job::Startup},
                      ScanCase{u"C:\\p\\wisplets.exe http://example.com/installer",
                               Job::Interactive},
                      // "-" then "/" both start candidates; the later one matches here.
                      ScanCase{u"/usr/bin/wisplets x-/startup", Job::Startup},
                      // The second "-" starts a candidate of its own.
                      ScanCase{u"C:\\p\\wisplets.exe --startup", Job::Startup},
                      ScanCase{u"C:\\p\\wisplets.exe", Job::Interactive},
                      ScanCase{u"C:\\p\\wisplets.exe    ", Job::Interactive},
                      ScanCase{u"", Job::Interactive}, ScanCase{u"-", Job::Interactive},
                      ScanCase{u"/", Job::Interactive},
                      // The program path itself can hold the command.
                      ScanCase{u"/opt/a/startup", Job::Startup},
                      ScanCase{u"wisplets -\u00e9startup", Job::Interactive}));

TEST(CommandScanTest, HugeLineWithoutCommand) {
  std::u16string line = u"/usr/bin/wisplets ";
  line.append(200000, u'-');
  EXPECT_EQ(ScanCommandLine(line), Job::Interactive);
  line += u"install";
  EXPECT_EQ(ScanCommandLine(line), Job::InstallPing);
}

TEST(CommandScanTest, NulInsideTheLineIsPartOfTheCandidate) {
  EXPECT_EQ(ScanCommandLine(std::u16string(u"w -install\0x", 12)), Job::Interactive);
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
